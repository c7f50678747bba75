/*
 * Decodes WSJT-X UDP datagrams into the fields of a WsjtxMessage. Parse checks the 12-byte header
 * of magic, schema and type, then dispatches to one reader per type. Each reader goes through
 * ReadHeader again, which also stores the sender id and returns the offset after it, and then
 * reads its fields with the bounds-checked Wire. A reader stops at the first field that does not
 * fit and leaves the fields already read in place. Decode and WSPR decode messages are turned into
 * callerRecord using the dial frequency from the last status message.
 */
#include "geo/udp/WsjtxMessage.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/AppTextUtf8.h"
#include "geo/udp/Maidenhead.h"

namespace {

constexpr uint32_t kNullTextLength = 0xFFFFFFFFu;
// Julian day numbers of 1 January 1 and 31 December 9999 (proleptic
// Gregorian): dates outside are refused.
constexpr int64_t kFirstJulianDay = 1721426;
constexpr int64_t kLastJulianDay = 5373484;

// Bounded big-endian reader over one datagram (Qt data-stream encoding).
class Wire {
public:
    // The position is a byte offset into data. Each read checks Left first, so a short datagram
    // yields false instead of a read past length.
    Wire(const char* data, int32_t length, int32_t position)
        : _data(reinterpret_cast<const uint8_t*>(data)), _length(length), _pos(position)
    {
    }

    int32_t Position() const { return _pos; }
    bool Inside() const { return _pos < _length; }
    int32_t Left() const { return _length - _pos; }

    bool U8(uint8_t* out)
    {
        if (Left() < 1)
            return false;
        *out = _data[_pos++];
        return true;
    }

    bool U32(uint32_t* out)
    {
        if (Left() < 4)
            return false;
        uint32_t v = 0;
        // Most significant byte first: the bytes 00 00 01 02 give 258.
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | _data[_pos + i];
        _pos += 4;
        *out = v;
        return true;
    }

    bool I32(int32_t* out)
    {
        uint32_t v;
        if (!U32(&v))
            return false;
        *out = static_cast<int32_t>(v);
        return true;
    }

    bool U64(uint64_t* out)
    {
        if (Left() < 8)
            return false;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | _data[_pos + i];
        _pos += 8;
        *out = v;
        return true;
    }

    bool I64(int64_t* out)
    {
        uint64_t v;
        if (!U64(&v))
            return false;
        *out = static_cast<int64_t>(v);
        return true;
    }

    // IEEE 754 binary64, big-endian.
    bool Double(double* out)
    {
        uint64_t v;
        if (!U64(&v))
            return false;
        std::memcpy(out, &v, sizeof(v));
        return true;
    }

    // Time of day: milliseconds since midnight.
    bool TimeOfDay(WsjtxCallTime* out)
    {
        uint32_t ms;
        if (!U32(&ms))
            return false;
        // For example, 3723000 ms gives hour 1, minute 2 and second 3.
        out->hour = static_cast<int32_t>(ms / 3600000u);
        out->minute = static_cast<int32_t>((ms / 60000u) % 60u);
        out->second = static_cast<int32_t>((ms / 1000u) % 60u);
        return true;
    }

    // utf8 text: length then bytes; the length 0xFFFFFFFF is a null text
    // that leaves the buffer unchanged. Longer texts are stored cut.
    bool Text(WsjtxText& out)
    {
        uint32_t n;
        if (!U32(&n))
            return false;
        if (n == kNullTextLength)
            return true;
        // A length above the bytes left fails the field instead of reading beyond the datagram.
        if (n > static_cast<uint32_t>(Left()))
            return false;
        // At most kWsjtxTextSize - 1 bytes are kept, but the position advances by the full length,
        // so the fields that follow stay aligned.
        const std::size_t kept = n < kWsjtxTextSize - 1 ? n : kWsjtxTextSize - 1;
        std::memcpy(out, _data + _pos, kept);
        out[kept] = '\0';
        _pos += static_cast<int32_t>(n);
        return true;
    }

private:
    const uint8_t* _data;
    int32_t _length;
    int32_t _pos;
};

// Received text for the log: control and non-ASCII bytes shown as '?', so
// that a datagram cannot drive the terminal.
std::string Printable(const char* text)
{
    std::string s;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return s;
}

bool IsUpperField(char c) { return c >= 'A' && c <= 'R'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

AppDateTime WsjtxDefaultDateTime()
{
    AppDateTime t{};
    t.nYear = 1900;
    t.nMonth = 1;
    t.nDay = 1;
    t.nWeekday = 0;   // 1 January 1900 was a Monday
    return t;
}

WsjtxMessage::WsjtxMessage()
{
    // Until a QSO message has been read, both times hold 1 January 1900 rather than an all-zero
    // date.
    qso.timeOff = WsjtxDefaultDateTime();
    qso.timeOn = WsjtxDefaultDateTime();
}

void WsjtxMessage::Parse(const char* data, int32_t length)
{
    // Twelve bytes are the three 32-bit header words; a shorter datagram is ignored.
    if (data == nullptr || length < 12)
        return;
    Wire w(data, length, 0);
    uint32_t magic = 0, schema = 0, type = 0;
    w.U32(&magic);
    w.U32(&schema);
    w.U32(&type);
    // An unknown magic or schema drops the datagram silently, and so does an unknown type below.
    if (magic != kWsjtxMagic || schema != kWsjtxSchema)
        return;
    switch (type) {
    case HEARTBEAT_MESSAGE_TYPE: ReadHeartbeat(data, length); break;
    case STATUS_MESSAGE_TYPE: ReadStatus(data, length); break;
    case DECODE_MESSAGE_TYPE: ReadDecode(data, length); break;
    case CLEAR_MESSAGE_TYPE: ReadClear(data, length); break;
    case QSO_LOGGED_MESSAGE_TYPE: ReadQsoLogged(data, length); break;
    case CLOSE_MESSAGE_TYPE: {
        // A close message carries only the header; it is read to check the type and store the id.
        int32_t pos;
        if (ReadHeader(CLOSE_MESSAGE_TYPE, data, length, &pos) == 0 && printMessages)
            std::printf("WsjtxMessage (%d) CLOSE_MESSAGE_TYPE \n", CLOSE_MESSAGE_TYPE);
        break;
    }
    case WSPR_DECODE_MESSAGE_TYPE: ReadWsprDecode(data, length); break;
    case LOGGED_ADIF_MESSAGE_TYPE: ReadLoggedAdif(data, length); break;
    default: break;
    }
}

int32_t WsjtxMessage::ReadHeader(uint32_t expectedType, const char* data, int32_t length, int32_t* position)
{
    if (data == nullptr || length < 12)
        return 1;
    Wire w(data, length, 0);
    uint32_t magic = 0, schema = 0, type = 0;
    w.U32(&magic);
    w.U32(&schema);
    w.U32(&type);
    if (magic != kWsjtxMagic || schema != kWsjtxSchema || type != expectedType)
        return 1;
    // The id text follows the type word. The position is written only on success, so callers use
    // it only when 0 is returned.
    if (!w.Text(id))
        return 1;
    if (position != nullptr)
        *position = w.Position();
    return 0;
}

bool WsjtxMessage::ReadDateTime(const char* data, int32_t length, int32_t* position, AppDateTime* result)
{
    // Reads a Qt date-time: a 64-bit Julian day, milliseconds since midnight and a time-spec byte,
    // plus a 32-bit offset in seconds when the spec is 2.
    Wire w(data, length, *position);
    int64_t julianDay = 0;
    uint32_t ms = 0;
    uint8_t spec = 0;
    int32_t offsetSeconds = 0;
    if (!w.I64(&julianDay) || !w.U32(&ms) || !w.U8(&spec))
        return false;
    // Only spec 2 reads an extra field here; for any other spec the next field is read right after
    // the spec byte.
    if (spec == 2) {
        if (!w.I32(&offsetSeconds))
            return false;
    } else if (spec == 3) {
        if (printMessages)
            std::printf("WsjtxMessage: timespec=3 not supported \n");
    } else if (spec > 3) {
        if (printMessages)
            std::printf("WsjtxMessage: timespec=%i error \n", spec);
    }
    *position = w.Position();

    AppDateTime t{};
    // Outside this range the date parts stay 0, which also skips the offset and the normalisation
    // below.
    if (julianDay >= kFirstJulianDay && julianDay <= kLastJulianDay) {
        // Julian day number to the Gregorian calendar (Fliegel and Van
        // Flandern); day 2440588 is 1 January 1970.
        int64_t l = julianDay + 68569;
        // All divisions truncate. Traced for day 2440588: n = 68, i = 69 and j = 11, giving day 1,
        // month 1 and year 1900 + 69 + 1 = 1970.
        const int64_t n = 4 * l / 146097;
        l = l - (146097 * n + 3) / 4;
        const int64_t i = 4000 * (l + 1) / 1461001;
        l = l - 1461 * i / 4 + 31;
        const int64_t j = 80 * l / 2447;
        t.nDay = static_cast<int32_t>(l - 2447 * j / 80);
        l = j / 11;
        t.nMonth = static_cast<int32_t>(j + 2 - 12 * l);
        t.nYear = static_cast<int32_t>(100 * (n - 49) + i + l);
        // For example, 2440588 % 7 = 3, a Thursday when counting from Monday as 0.
        t.nWeekday = static_cast<int16_t>(julianDay % 7);   // day 0 was a Monday
    } else if (printMessages) {
        std::printf("WsjtxMessage: date out of range \n");
    }
    t.nHour = static_cast<int32_t>(ms / 3600000u);
    t.nMinute = static_cast<int32_t>((ms / 60000u) % 60u);
    t.nSecond = static_cast<int32_t>((ms / 1000u) % 60u);
    // A year of 0 means the day was refused, and only the time of day is kept. Otherwise the
    // offset is added in whole minutes, so 3600 seconds adds 60 to nMinute, and the result goes
    // through CAppDateTime::Normalize.
    if (t.nYear != 0) {
        t.nMinute += offsetSeconds / 60;
        t = CAppDateTime::Normalize(t);
    }
    *result = t;
    return true;
}

void WsjtxMessage::ReadHeartbeat(const char* data, int32_t length)
{
    int32_t pos;
    if (ReadHeader(HEARTBEAT_MESSAGE_TYPE, data, length, &pos) != 0)
        return;
    Wire w(data, length, pos);
    // The maximum schema and the version are required; the revision is read only when bytes
    // remain.
    if (!w.U32(&heartbeat.maximumSchema) || !w.Text(heartbeat.version))
        return;
    if (w.Inside())
        w.Text(heartbeat.revision);
}

void WsjtxMessage::ReadStatus(const char* data, int32_t length)
{
    int32_t pos;
    if (ReadHeader(STATUS_MESSAGE_TYPE, data, length, &pos) != 0)
        return;
    Wire w(data, length, pos);
    Status& s = status;
    if (!w.U64(&s.dialFrequency) || !w.Text(s.mode) || !w.Text(s.dxCall) || !w.Text(s.report) || !w.Text(s.txMode) ||
        !w.U8(&s.txEnabled) || !w.U8(&s.transmitting) || !w.U8(&s.decoding) || !w.U32(&s.rxDf) || !w.U32(&s.txDf) ||
        !w.Text(s.deCall) || !w.Text(s.deGrid) || !w.Text(s.dxGrid) || !w.U8(&s.txWatchdog) || !w.Text(s.subMode) ||
        !w.U8(&s.fastMode))
        return;
    // JTDX sends one flag byte after the fast-mode byte instead of the
    // later fields.
    if (std::strcmp(id, "JTDX") == 0 && w.Left() == 1) {
        w.U8(&s.jtdxFlag);
        return;
    }
    // Each later field is optional. Reading stops quietly at the end of the datagram, but a field
    // that is cut short ends the message there.
    if (w.Inside() && !w.U8(&s.specialOperationMode))
        return;
    uint32_t v;
    if (w.Inside()) {
        if (!w.U32(&v))
            return;
        // The all-ones word is stored as 0, so 0 means no value here.
        s.frequencyTolerance = v == 0xFFFFFFFFu ? 0 : v;
    }
    if (w.Inside()) {
        if (!w.U32(&v))
            return;
        s.trPeriod = v == 0xFFFFFFFFu ? 0 : v;
    }
    if (w.Inside() && !w.Text(s.configurationName))
        return;
    if (w.Inside())
        w.Text(s.txMessage);
}

void WsjtxMessage::ReadDecode(const char* data, int32_t length)
{
    int32_t pos;
    if (ReadHeader(DECODE_MESSAGE_TYPE, data, length, &pos) != 0)
        return;
    Wire w(data, length, pos);
    Decode& d = decode;
    // All nine fields are required. A cut decode leaves the fields read so far updated but
    // callerRecord unchanged.
    if (!w.U8(&d.isNew) || !w.TimeOfDay(&d.time) || !w.I32(&d.snr) || !w.Double(&d.deltaTime) ||
        !w.U32(&d.deltaFrequency) || !w.Text(d.mode) || !w.Text(d.message) || !w.U8(&d.lowConfidence) ||
        !w.U8(&d.offAir))
        return;
    DecodeToCallerRecord();
}

void WsjtxMessage::DecodeToCallerRecord()
{
    // Split the message at its first three spaces: one to four words, the
    // rest of the text staying in the last word.
    char* words[4] = {decode.message, nullptr, nullptr, nullptr};
    int count = 1;
    // Splits in place by writing terminators into decode.message, so afterwards the message holds
    // only its first word. For example, "CQ DX K1ABC FN42" gives the words CQ, DX, K1ABC and FN42.
    for (char* p = decode.message; *p != '\0' && count < 4; ++p) {
        if (*p == ' ') {
            *p = '\0';
            words[count++] = p + 1;
        }
    }
    // Fewer than three words, such as "K1ABC W9XYZ", give no record.
    if (count < 3)
        return;
    char called[32];
    const char* caller;
    const char* grid;
    if (count == 3) {
        // Each word is cut to 15 characters; 32 bytes hold two such words, a space and the
        // terminator.
        std::snprintf(called, sizeof(called), "%.15s", words[0]);
        caller = words[1];
        grid = words[2];
    } else {
        // A general call followed by its target area: "CQ DX".
        std::snprintf(called, sizeof(called), "%.15s %.15s", words[0], words[1]);
        caller = words[2];
        grid = words[3];
    }
    // Only four characters of two field letters and two digits count as a grid, and "RR73" has
    // that shape, so it is excluded by name. For example, "K1ABC W9XYZ -12" fails the length test.
    if (std::strlen(grid) != 4 || std::strcmp(grid, "RR73") == 0 || !IsUpperField(grid[0]) ||
        !IsUpperField(grid[1]) || !IsDigit(grid[2]) || !IsDigit(grid[3]))
        return;
    // A caller starting with '<' is skipped, and no record is built until a status message has
    // given a dial frequency.
    if (caller[0] == '<' || status.dialFrequency == 0)
        return;

    WsjtxCallerRecord& r = callerRecord;
    // Cleared first so that fields not set below, among them id, count and firstCall, start at
    // zero; WsjtxMergeCaller fills these in for a new station.
    std::memset(&r, 0, sizeof(r));
    r.type = WSJTX_TYPE_DECODE;
    AppCopyTextCut(r.caller, sizeof r.caller, caller);
    AppCopyTextCut(r.locator, sizeof r.locator, grid);
    AppCopyTextCut(r.called, sizeof r.called, called);
    r.dialFrequency = static_cast<uint32_t>(status.dialFrequency);
    r.lastCall = decode.time;
    r.deltaTime = decode.deltaTime;
    r.snr = decode.snr;
    r.deltaFrequency = static_cast<int32_t>(decode.deltaFrequency);
    // For example, FN42 is completed with "LL55LL": longitude 100 + 8 + 11/12 + 5/120 + 11/2880 -
    // 180 ≈ -71.04, and latitude 130 + 2 + 11/24 + 5/240 + 11/5760 - 90 ≈ 42.48.
    r.longitude = static_cast<float>(LocatorToLongitude(grid));
    r.latitude = static_cast<float>(LocatorToLatitude(grid));
    r.power = 0;
    r.wsprFrequency = 0;
}

void WsjtxMessage::ReadWsprDecode(const char* data, int32_t length)
{
    int32_t pos;
    if (ReadHeader(WSPR_DECODE_MESSAGE_TYPE, data, length, &pos) != 0)
        return;
    Wire w(data, length, pos);
    WsprDecode& s = wspr;
    if (!w.U8(&s.isNew) || !w.TimeOfDay(&s.time) || !w.I32(&s.snr) || !w.Double(&s.deltaTime) ||
        !w.U64(&s.frequency) || !w.I32(&s.drift) || !w.Text(s.callsign) || !w.Text(s.grid) || !w.I32(&s.power))
        return;
    if (w.Inside() && !w.U8(&s.offAir))
        return;
    WsprToCallerRecord();
}

void WsjtxMessage::WsprToCallerRecord()
{
    // An empty callsign, or no dial frequency yet, leaves callerRecord as it was.
    if (wspr.callsign[0] == '\0' || status.dialFrequency == 0)
        return;
    WsjtxCallerRecord& r = callerRecord;
    std::memset(&r, 0, sizeof(r));
    r.type = WSJTX_TYPE_WSPR;
    AppCopyTextCut(r.caller, sizeof r.caller, wspr.callsign);
    AppCopyTextCut(r.locator, sizeof r.locator, wspr.grid);
    r.dialFrequency = static_cast<uint32_t>(status.dialFrequency);
    r.lastCall = wspr.time;
    r.deltaTime = wspr.deltaTime;
    r.snr = wspr.snr;
    r.wsprFrequency = static_cast<int64_t>(wspr.frequency);
    r.power = wspr.power;
    r.deltaFrequency = 0;
    // Any grid of four or more characters is converted; a shorter one gets -361, the same
    // unknown-position value that WsjtxLocatorLink uses.
    if (std::strlen(wspr.grid) >= 4) {
        r.longitude = static_cast<float>(LocatorToLongitude(wspr.grid));
        r.latitude = static_cast<float>(LocatorToLatitude(wspr.grid));
    } else {
        r.longitude = -361.0f;
        r.latitude = -361.0f;
    }
}

void WsjtxMessage::ReadQsoLogged(const char* data, int32_t length)
{
    int32_t pos;
    if (ReadHeader(QSO_LOGGED_MESSAGE_TYPE, data, length, &pos) != 0)
        return;
    QsoLogged& q = qso;
    // Each text is emptied just before it is read: a null text leaves it
    // empty.
    auto text = [&](WsjtxText& t) {
        t[0] = '\0';
        Wire w(data, length, pos);
        if (!w.Text(t))
            return false;
        pos = w.Position();
        return true;
    };
    auto u64 = [&](uint64_t* v) {
        Wire w(data, length, pos);
        if (!w.U64(v))
            return false;
        pos = w.Position();
        return true;
    };
    // The fields up to myGrid are required and read in this order; the exchange and propagation
    // texts follow only when bytes remain.
    if (!ReadDateTime(data, length, &pos, &q.timeOff) || !text(q.dxCall) || !text(q.dxGrid) || !u64(&q.txFrequency) ||
        !text(q.mode) || !text(q.reportSent) || !text(q.reportReceived) || !text(q.txPower) || !text(q.comments) ||
        !text(q.name) || !ReadDateTime(data, length, &pos, &q.timeOn) || !text(q.operatorCall) || !text(q.myCall) ||
        !text(q.myGrid))
        return;
    if (pos < length && !text(q.exchangeSent))
        return;
    if (pos < length && !text(q.exchangeReceived))
        return;
    if (pos < length && !text(q.propagationMode))
        return;
    if (printMessages)
        std::printf("WsjtxMessage (%d) QSO_LOGGED_MESSAGE_TYPE DxCall %s - DxGrid %s - TxFrequency %d\nMode %s - "
                    "ReportSent %s - ReportReceived %s\n",
                    QSO_LOGGED_MESSAGE_TYPE, Printable(q.dxCall).c_str(), Printable(q.dxGrid).c_str(),
                    static_cast<int>(static_cast<uint32_t>(q.txFrequency)), Printable(q.mode).c_str(),
                    Printable(q.reportSent).c_str(), Printable(q.reportReceived).c_str());
}

void WsjtxMessage::ReadClear(const char* data, int32_t length)
{
    int32_t pos;
    if (ReadHeader(CLEAR_MESSAGE_TYPE, data, length, &pos) != 0)
        return;
    Wire w(data, length, pos);
    // The window byte is optional; without it clearWindow keeps its previous value.
    if (!w.Inside())
        return;
    w.U8(&clearWindow);
    if (printMessages) {
        const char shown = clearWindow >= 0x20 && clearWindow < 0x7F ? static_cast<char>(clearWindow) : '?';
        std::printf("WsjtxMessage (%d) CLEAR_MESSAGE_TYPE  ClearMessageWindow %c\n", CLEAR_MESSAGE_TYPE, shown);
    }
}

void WsjtxMessage::ReadLoggedAdif(const char* data, int32_t length)
{
    int32_t pos;
    if (ReadHeader(LOGGED_ADIF_MESSAGE_TYPE, data, length, &pos) != 0)
        return;
    // Emptied first, so a null text leaves an empty ADIF text rather than the previous one.
    adifText[0] = '\0';
    Wire w(data, length, pos);
    if (!w.Text(adifText))
        return;
    if (printMessages)
        std::printf("WsjtxMessage (%d) LOGGED_ADIF_MESSAGE_TYPE  AdifText %s\n", LOGGED_ADIF_MESSAGE_TYPE,
                    Printable(adifText).c_str());
}
