// Reader of the WSJT-X UDP message protocol, schema 2 (the WSJT-X
// NetworkMessage.hpp description: big-endian Qt data-stream encoding). Reads
// one datagram at a time, keeps the last value of every field it reads and
// turns a usable decode or WSPR spot into a caller record.
//
// Every read checks the bytes left: a field that would run past the end of
// the datagram ends the message (fields read before it stay stored; a decode
// or spot cut short gives no record). Texts longer than 63 bytes are stored
// cut to 63. A reader is used by one receive thread only.
#pragma once

#include <cstdint>

#include "base/AppDateTime.h"
#include "base/WsjtxCallerRecord.h"

enum WsjtxMessageType : uint32_t {
    HEARTBEAT_MESSAGE_TYPE = 0,
    STATUS_MESSAGE_TYPE = 1,
    DECODE_MESSAGE_TYPE = 2,
    CLEAR_MESSAGE_TYPE = 3,
    QSO_LOGGED_MESSAGE_TYPE = 5,
    CLOSE_MESSAGE_TYPE = 6,
    WSPR_DECODE_MESSAGE_TYPE = 10,
    LOGGED_ADIF_MESSAGE_TYPE = 12,
};

constexpr uint32_t kWsjtxMagic = 0xADBCCBDAu;
constexpr uint32_t kWsjtxSchema = 2;
constexpr int kWsjtxTextSize = 64;   // 63 characters and the terminator

using WsjtxText = char[kWsjtxTextSize];

class WsjtxMessage {
public:
    WsjtxMessage();
    virtual ~WsjtxMessage() = default;

    // Reads one datagram. Anything without the magic AD BC CB DA and schema
    // 2, of another type, or cut short changes at most the fields read
    // before the cut. Null data or a negative length is ignored.
    void Parse(const char* data, int32_t length);

    // Header check for the expected type: 0 and the position after the Id
    // when the magic, the schema and the type match and the Id is whole,
    // else 1.
    int32_t ReadHeader(uint32_t expectedType, const char* data, int32_t length, int32_t* position);

    // Date-time (Julian day, milliseconds, time spec, offset for spec 2) at
    // the position, which advances past it. False when it runs past the end
    // (the result is then not used).
    bool ReadDateTime(const char* data, int32_t length, int32_t* position, AppDateTime* result);

    // Log lines of the message types on stdout (on by default).
    bool printMessages = true;

    // The store.
    uint8_t byteSwap = 1;   // always 1: multi-byte values are big-endian
    WsjtxText id{};

    struct Heartbeat {
        uint32_t maximumSchema = 0;
        WsjtxText version{};
        WsjtxText revision{};
    } heartbeat;

    struct Status {
        uint64_t dialFrequency = 0;   // Hz
        WsjtxText mode{};
        WsjtxText dxCall{};
        WsjtxText report{};
        WsjtxText txMode{};
        uint8_t txEnabled = 0;
        uint8_t transmitting = 0;
        uint8_t decoding = 0;
        uint32_t rxDf = 0;
        uint32_t txDf = 0;
        WsjtxText deCall{};
        WsjtxText deGrid{};
        WsjtxText dxGrid{};
        uint8_t txWatchdog = 0;
        WsjtxText subMode{};
        uint8_t fastMode = 0;
        uint8_t specialOperationMode = 0;
        uint32_t frequencyTolerance = 0;
        uint32_t trPeriod = 0;
        WsjtxText configurationName{};
        WsjtxText txMessage{};
        uint8_t jtdxFlag = 0;
    } status;

    struct Decode {
        uint8_t isNew = 0;
        WsjtxCallTime time{};
        int32_t snr = 0;
        double deltaTime = 0.0;
        uint32_t deltaFrequency = 0;
        WsjtxText mode{};
        WsjtxText message{};
        uint8_t lowConfidence = 0;
        uint8_t offAir = 0;
    } decode;

    uint8_t clearWindow = 0;

    struct WsprDecode {
        uint8_t isNew = 0;
        WsjtxCallTime time{};
        int32_t snr = 0;
        double deltaTime = 0.0;
        uint64_t frequency = 0;
        int32_t drift = 0;
        WsjtxText callsign{};
        WsjtxText grid{};
        int32_t power = 0;
        uint8_t offAir = 0;
    } wspr;

    struct QsoLogged {
        AppDateTime timeOff{};
        WsjtxText dxCall{};
        WsjtxText dxGrid{};
        uint64_t txFrequency = 0;
        WsjtxText mode{};
        WsjtxText reportSent{};
        WsjtxText reportReceived{};
        WsjtxText txPower{};
        WsjtxText comments{};
        WsjtxText name{};
        AppDateTime timeOn{};
        WsjtxText operatorCall{};
        WsjtxText myCall{};
        WsjtxText myGrid{};
        WsjtxText exchangeSent{};
        WsjtxText exchangeReceived{};
        WsjtxText propagationMode{};
    } qso;

    WsjtxText adifText{};

    // Filled by an accepted decode or WSPR spot; its caller text stays empty
    // otherwise (the receive callback clears it after each datagram).
    WsjtxCallerRecord callerRecord{};

private:
    void ReadHeartbeat(const char* data, int32_t length);
    void ReadStatus(const char* data, int32_t length);
    void ReadDecode(const char* data, int32_t length);
    void ReadWsprDecode(const char* data, int32_t length);
    void ReadQsoLogged(const char* data, int32_t length);
    void ReadClear(const char* data, int32_t length);
    void ReadLoggedAdif(const char* data, int32_t length);
    void DecodeToCallerRecord();
    void WsprToCallerRecord();
};

// Start value of the date-time fields: 00:00:00 on 1 January 1900.
AppDateTime WsjtxDefaultDateTime();
