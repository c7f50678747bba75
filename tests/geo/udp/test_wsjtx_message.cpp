// WSJT-X message reader: every message type read from datagrams of our
// test encoder, null and over-long texts, every truncation point, the decode
// and WSPR acceptance rules and the date-time conversion (checked against
// the standard library's civil calendar).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "geo/WsjtxTestEncoder.h"
#include "geo/udp/Maidenhead.h"
#include "geo/udp/WsjtxMessage.h"

namespace {

using Text = WsjtxTestEncoder::Text;

// Hands the reader exactly the bytes the test encoder built, as one datagram. State stays on the
// reader between calls, and several tests rely on that, such as feeding a status before a decode.
void Feed(WsjtxMessage& r, const WsjtxTestEncoder& e) { r.Parse(e.Data(), e.Length()); }

// Builds a fresh reader with message printing turned off. Each test starts from the store's start
// values (empty texts, zero numbers) unless it feeds earlier datagrams into the same reader.
std::unique_ptr<WsjtxMessage> QuietReader()
{
    auto r = std::make_unique<WsjtxMessage>();
    r->printMessages = false;
    return r;
}

// ---------------------------------------------------------------------------
// Each message type read whole.

TEST(WsjtxMessage, HeartbeatWithAndWithoutRevision)
{
    auto r = QuietReader();
    // A full heartbeat: maximum schema 3, a version text and the optional revision text.
    Feed(*r, EncodeHeartbeat(3, std::string("2.6.1"), Text(std::string("abc123"))));
    EXPECT_STREQ(r->id, "WSJT-X");
    EXPECT_EQ(r->heartbeat.maximumSchema, 3u);
    EXPECT_STREQ(r->heartbeat.version, "2.6.1");
    EXPECT_STREQ(r->heartbeat.revision, "abc123");
    // Without the revision the old one stays; a null version keeps its text.
    Feed(*r, EncodeHeartbeat(2, std::nullopt, std::nullopt));
    // The schema number is replaced on every heartbeat. The null version and the absent revision
    // leave the earlier texts in place.
    EXPECT_EQ(r->heartbeat.maximumSchema, 2u);
    EXPECT_STREQ(r->heartbeat.version, "2.6.1");
    EXPECT_STREQ(r->heartbeat.revision, "abc123");
}

TEST(WsjtxMessage, StatusAllFields)
{
    auto r = QuietReader();
    TestStatus s;
    // The default TestStatus carries every field, including the optional tail, so each value below
    // comes from this one datagram.
    Feed(*r, EncodeStatus(s));
    const auto& st = r->status;
    EXPECT_EQ(st.dialFrequency, 14074000u);
    EXPECT_STREQ(st.mode, "FT8");
    EXPECT_STREQ(st.dxCall, "K1ABC");
    EXPECT_STREQ(st.report, "-12");
    EXPECT_STREQ(st.txMode, "FT8");
    EXPECT_EQ(st.txEnabled, 1);
    EXPECT_EQ(st.transmitting, 0);
    EXPECT_EQ(st.decoding, 1);
    EXPECT_EQ(st.rxDf, 1500u);
    EXPECT_EQ(st.txDf, 1234u);
    EXPECT_STREQ(st.deCall, "DL1XYZ");
    EXPECT_STREQ(st.deGrid, "JO62");
    EXPECT_STREQ(st.dxGrid, "FN42");
    EXPECT_EQ(st.txWatchdog, 0);
    EXPECT_STREQ(st.subMode, "");
    EXPECT_EQ(st.fastMode, 0);
    // Mode 5 is the encoder's default value, not something the reader derives.
    EXPECT_EQ(st.specialOperationMode, 5);
    EXPECT_EQ(st.frequencyTolerance, 50u);
    EXPECT_EQ(st.trPeriod, 15u);
    EXPECT_STREQ(st.configurationName, "Default");
    EXPECT_STREQ(st.txMessage, "K1ABC DL1XYZ JO62");
    // A status alone leaves the caller record empty. In these tests only decodes and WSPR spots
    // fill it.
    EXPECT_EQ(r->callerRecord.caller[0], '\0');
}

TEST(WsjtxMessage, StatusNullDxCallKeepsThePreviousOne)
{
    auto r = QuietReader();
    Feed(*r, EncodeStatus(TestStatus{}));
    TestStatus s;
    // A null text field in a status is skipped rather than cleared, while the numbers in the same
    // datagram still replace the old ones.
    s.dxCall = std::nullopt;
    s.dialFrequency = 7074000;
    Feed(*r, EncodeStatus(s));
    EXPECT_STREQ(r->status.dxCall, "K1ABC");
    EXPECT_EQ(r->status.dialFrequency, 7074000u);
}

TEST(WsjtxMessage, StatusAllOnesToleranceAndPeriodAreZero)
{
    auto r = QuietReader();
    TestStatus s;
    // All ones in these two 32-bit fields is stored as zero rather than as a huge count.
    s.frequencyTolerance = 0xFFFFFFFFu;
    s.trPeriod = 0xFFFFFFFFu;
    Feed(*r, EncodeStatus(s));
    EXPECT_EQ(r->status.frequencyTolerance, 0u);
    EXPECT_EQ(r->status.trPeriod, 0u);
    EXPECT_STREQ(r->status.configurationName, "Default");   // the position moved on by 4 each
}

TEST(WsjtxMessage, StatusJtdxFlagByte)
{
    auto r = QuietReader();
    // This first status leaves special operation mode at 5, so the check after the JTDX datagram
    // can show that the JTDX byte does not overwrite it.
    Feed(*r, EncodeStatus(TestStatus{}));   // special operation mode 5
    TestStatus s;
    s.id = std::string("JTDX");
    // Without the tail the datagram ends at the fast-mode byte, and the U8 below appends exactly
    // one more byte.
    s.withTail = false;
    WsjtxTestEncoder e = EncodeStatus(s);
    e.U8(1);   // JTDX's flag right after the fast-mode byte
    Feed(*r, e);
    EXPECT_EQ(r->status.jtdxFlag, 1);
    // The byte went to jtdxFlag because the id is JTDX, so the mode from the earlier datagram
    // survives.
    EXPECT_EQ(r->status.specialOperationMode, 5);
    // The same byte from another client is its special operation mode.
    s.id = std::string("WSJT-X");
    // The same layout under the WSJT-X id: the extra byte is read as special operation mode and
    // replaces the 5.
    WsjtxTestEncoder e2 = EncodeStatus(s);
    e2.U8(2);
    Feed(*r, e2);
    EXPECT_EQ(r->status.specialOperationMode, 2);
    // Ending right after the fast-mode byte keeps the earlier value.
    Feed(*r, EncodeStatus(s));
    EXPECT_EQ(r->status.specialOperationMode, 2);
}

TEST(WsjtxMessage, DecodeFieldsAndCallerRecord)
{
    auto r = QuietReader();
    // The status comes first because the record takes its dial frequency from the stored status. A
    // decode fed before any status gives no record (see the test further down).
    Feed(*r, EncodeStatus(TestStatus{}));
    TestDecode d;
    d.message = std::string("CQ DX K1ABC FN42");
    Feed(*r, EncodeDecode(d));
    EXPECT_EQ(r->decode.isNew, 1);
    EXPECT_EQ(r->decode.time.hour, 12);
    EXPECT_EQ(r->decode.time.minute, 34);
    EXPECT_EQ(r->decode.time.second, 45);
    EXPECT_EQ(r->decode.snr, -7);
    EXPECT_DOUBLE_EQ(r->decode.deltaTime, 0.3);
    EXPECT_EQ(r->decode.deltaFrequency, 1234u);
    EXPECT_STREQ(r->decode.mode, "~");
    const WsjtxCallerRecord& c = r->callerRecord;
    EXPECT_EQ(c.type, WSJTX_TYPE_DECODE);
    EXPECT_STREQ(c.caller, "K1ABC");
    EXPECT_STREQ(c.locator, "FN42");
    // The called part keeps every word before the caller, here the two words "CQ DX".
    EXPECT_STREQ(c.called, "CQ DX");
    EXPECT_EQ(c.dialFrequency, 14074000u);
    EXPECT_EQ(c.lastCall.hour, 12);
    EXPECT_EQ(c.lastCall.minute, 34);
    EXPECT_EQ(c.lastCall.second, 45);
    EXPECT_DOUBLE_EQ(c.deltaTime, 0.3);
    EXPECT_EQ(c.snr, -7);
    EXPECT_EQ(c.deltaFrequency, 1234);
    // The position goes through the same Maidenhead helpers and is narrowed to float, so the
    // reader's conversion and the helpers must agree.
    EXPECT_FLOAT_EQ(c.longitude, static_cast<float>(LocatorToLongitude("FN42")));
    EXPECT_FLOAT_EQ(c.latitude, static_cast<float>(LocatorToLatitude("FN42")));
    // A decode leaves the WSPR-only fields of the record at zero.
    EXPECT_EQ(c.power, 0);
    EXPECT_EQ(c.wsprFrequency, 0);
}

// One row of the acceptance table. A null caller means the record must stay empty, and the other
// three columns are then not read.
struct DecodeRuleCase {
    const char* message;
    const char* caller;   // null: no record
    const char* called;
    const char* locator;
};

TEST(WsjtxMessage, DecodeAcceptanceRules)
{
    // Accepted rows end in a four-character grid of two letters A to R and two digits, with the
    // caller just before it. Rejected rows cover reports and RR73, which has the grid shape yet
    // gives no record, a five-word CQ, a bracketed caller, lower case, S beyond R, the wrong grid
    // length, a digit in a letter place, a missing grid and an empty text. The long CQ row shows
    // called cut to 15 characters: "CQ VERYLONGAREA".
    const DecodeRuleCase cases[] = {
        {"CQ K1ABC FN42", "K1ABC", "CQ", "FN42"},
        {"CQ DX K1ABC FN42", "K1ABC", "CQ DX", "FN42"},
        {"W9XYZ K1ABC EN52", "K1ABC", "W9XYZ", "EN52"},
        {"<W9XYZ> K1ABC EN52", "K1ABC", "<W9XYZ>", "EN52"},
        {"CQ VERYLONGAREANAME K1ABC FN42", "K1ABC", "CQ VERYLONGAREA", "FN42"},
        {"AA00 RR99 AR09", "RR99", "AA00", "AR09"},
        {"K1ABC W9XYZ RR73", nullptr, nullptr, nullptr},
        {"K1ABC W9XYZ -12", nullptr, nullptr, nullptr},
        {"K1ABC W9XYZ R-12", nullptr, nullptr, nullptr},
        {"CQ NA DX K1ABC FN42", nullptr, nullptr, nullptr},
        {"CQ <K1ABC> FN42", nullptr, nullptr, nullptr},
        {"CQ K1ABC fn42", nullptr, nullptr, nullptr},
        {"CQ K1ABC SA42", nullptr, nullptr, nullptr},
        {"CQ K1ABC FN4", nullptr, nullptr, nullptr},
        {"CQ K1ABC FN42X", nullptr, nullptr, nullptr},
        {"CQ K1ABC F942", nullptr, nullptr, nullptr},
        {"CQ K1ABC", nullptr, nullptr, nullptr},
        {"TNX 73", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},
    };
    for (const DecodeRuleCase& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh reader and status for each row, so a record left over from an earlier row cannot
        // pass a rejected row.
        auto r = QuietReader();
        Feed(*r, EncodeStatus(TestStatus{}));
        TestDecode d;
        d.message = std::string(c.message);
        Feed(*r, EncodeDecode(d));
        if (c.caller == nullptr) {
            EXPECT_EQ(r->callerRecord.caller[0], '\0');
            continue;
        }
        EXPECT_STREQ(r->callerRecord.caller, c.caller);
        EXPECT_STREQ(r->callerRecord.called, c.called);
        EXPECT_STREQ(r->callerRecord.locator, c.locator);
    }
}

TEST(WsjtxMessage, DecodeBeforeAnyStatusGivesNoRecord)
{
    auto r = QuietReader();
    // No status has been read yet, so the decode fields are filled but the caller record is not.
    Feed(*r, EncodeDecode(TestDecode{}));
    EXPECT_EQ(r->callerRecord.caller[0], '\0');
    EXPECT_EQ(r->decode.snr, -7);   // the fields are stored all the same
}

TEST(WsjtxMessage, WsprSpot)
{
    auto r = QuietReader();
    Feed(*r, EncodeWspr(TestWspr{}));   // before any status: no record
    EXPECT_EQ(r->callerRecord.caller[0], '\0');
    // The spot's own fields are stored even though no record was made.
    EXPECT_STREQ(r->wspr.callsign, "G4ABC");

    Feed(*r, EncodeStatus(TestStatus{}));
    Feed(*r, EncodeWspr(TestWspr{}));
    const WsjtxCallerRecord& c = r->callerRecord;
    EXPECT_EQ(c.type, WSJTX_TYPE_WSPR);
    EXPECT_STREQ(c.caller, "G4ABC");
    EXPECT_STREQ(c.locator, "IO91");
    EXPECT_STREQ(c.called, "");
    // Dial frequency still comes from the status, while wsprFrequency holds the spot's own
    // frequency.
    EXPECT_EQ(c.dialFrequency, 14074000u);
    EXPECT_EQ(c.lastCall.hour, 8);
    EXPECT_EQ(c.lastCall.minute, 10);
    EXPECT_EQ(c.snr, -21);
    EXPECT_DOUBLE_EQ(c.deltaTime, -0.5);
    EXPECT_EQ(c.wsprFrequency, 14097071);
    EXPECT_EQ(c.power, 37);
    // deltaFrequency belongs to decodes and stays zero for a spot.
    EXPECT_EQ(c.deltaFrequency, 0);
    EXPECT_FLOAT_EQ(c.longitude, static_cast<float>(LocatorToLongitude("IO91")));
    EXPECT_FLOAT_EQ(c.latitude, static_cast<float>(LocatorToLatitude("IO91")));
    EXPECT_EQ(r->wspr.drift, -1);

    // A spot without the off-air byte still counts; a short grid has no
    // position; an empty callsign gives no record.
    TestWspr w;
    w.withOffAir = false;
    w.grid = std::string("IO");
    // Clearing the first caller byte makes the next check see only what this Feed writes, since
    // the reader does not clear the record itself.
    r->callerRecord.caller[0] = '\0';
    Feed(*r, EncodeWspr(w));
    EXPECT_STREQ(r->callerRecord.caller, "G4ABC");
    // A two-letter grid still gives a record, but both coordinates are -361, a value beyond any
    // longitude or latitude.
    EXPECT_EQ(r->callerRecord.longitude, -361.0f);
    EXPECT_EQ(r->callerRecord.latitude, -361.0f);
    w.callsign = std::string("");
    r->callerRecord.caller[0] = '\0';
    Feed(*r, EncodeWspr(w));
    EXPECT_EQ(r->callerRecord.caller[0], '\0');
}

TEST(WsjtxMessage, QsoLoggedNullTextsAreEmpty)
{
    auto r = QuietReader();
    TestQso q;
    Feed(*r, EncodeQso(q));
    EXPECT_STREQ(r->qso.dxCall, "K1ABC");
    EXPECT_STREQ(r->qso.dxGrid, "FN42");
    EXPECT_EQ(r->qso.txFrequency, 14075500u);
    EXPECT_STREQ(r->qso.reportReceived, "-14");
    EXPECT_STREQ(r->qso.myGrid, "JO62");
    EXPECT_STREQ(r->qso.propagationMode, "ES");
    // 2024-02-29 13:05:30 is read back field by field from the encoder's Julian day and
    // milliseconds.
    EXPECT_EQ(r->qso.timeOff.nYear, 2024);
    EXPECT_EQ(r->qso.timeOff.nMonth, 2);
    EXPECT_EQ(r->qso.timeOff.nDay, 29);
    EXPECT_EQ(r->qso.timeOff.nHour, 13);
    EXPECT_EQ(r->qso.timeOff.nMinute, 5);
    EXPECT_EQ(r->qso.timeOff.nSecond, 30);
    // Weekdays count Monday as 0, the same mapping the calendar test checks through iso_encoding
    // minus one.
    EXPECT_EQ(r->qso.timeOff.nWeekday, 3);   // a Thursday
    EXPECT_EQ(r->qso.timeOn.nMinute, 4);

    // A QSO datagram with a null dxCall and without the exchange fields at the end.
    q.dxCall = std::nullopt;
    q.withExchange = false;
    Feed(*r, EncodeQso(q));
    // Unlike a status, a null text in a QSO-logged datagram clears the stored text to empty.
    EXPECT_STREQ(r->qso.dxCall, "");
    EXPECT_STREQ(r->qso.dxGrid, "FN42");
    // Optional tail fields absent: the earlier values stay.
    EXPECT_STREQ(r->qso.propagationMode, "ES");
}

TEST(WsjtxMessage, ClearCloseAndLoggedAdif)
{
    auto r = QuietReader();
    Feed(*r, EncodeClear(uint8_t{2}));
    // The window byte is optional. A clear without it, on the next Feed, keeps 2.
    EXPECT_EQ(r->clearWindow, 2);
    Feed(*r, EncodeClear(std::nullopt));
    EXPECT_EQ(r->clearWindow, 2);
    Feed(*r, EncodeClose());
    // A close carries only the header, so only the id changes.
    EXPECT_STREQ(r->id, "WSJT-X");

    const std::string adif =
        "<call:5>K1ABC <gridsquare:4>FN42 <mode:3>FT8 <qso_date:8>20240229 <time_on:6>130400 <eor>";
    Feed(*r, EncodeLoggedAdif(adif));
    // The 84-character ADIF text is cut to 63 characters plus the terminator.
    EXPECT_EQ(std::strlen(r->adifText), 63u);
    EXPECT_EQ(std::string(r->adifText), adif.substr(0, 63));
    // A null ADIF text empties the stored text.
    Feed(*r, EncodeLoggedAdif(std::nullopt));
    EXPECT_STREQ(r->adifText, "");
}

TEST(WsjtxMessage, OverLongTextsAreCutAndTheNextFieldsStillRead)
{
    auto r = QuietReader();
    TestStatus s;
    // Lengths 200 and 64 are too long and are cut. 63 fits exactly with its terminator.
    s.mode = std::string(200, 'M');
    s.dxCall = std::string(64, 'D');
    s.report = std::string(63, 'R');
    Feed(*r, EncodeStatus(s));
    EXPECT_EQ(std::string(r->status.mode), std::string(63, 'M'));
    EXPECT_EQ(std::string(r->status.dxCall), std::string(63, 'D'));
    EXPECT_EQ(std::string(r->status.report), std::string(63, 'R'));
    // The fields after the cut texts still read correctly, so the reader moves past the whole
    // encoded length and not just the stored 63 bytes.
    EXPECT_STREQ(r->status.txMode, "FT8");
    EXPECT_STREQ(r->status.txMessage, "K1ABC DL1XYZ JO62");

    // An over-long Id is cut as well.
    TestDecode d;
    d.id = std::string(100, 'I');
    // Cut to 63 characters, this message holds "CQ " and 60 letters, so the grid is lost.
    d.message = std::string("CQ ") + std::string(80, 'K') + " FN42";
    Feed(*r, EncodeDecode(d));
    EXPECT_EQ(std::string(r->id), std::string(63, 'I'));
    EXPECT_EQ(r->callerRecord.caller[0], '\0');   // the grid was cut away
    EXPECT_EQ(r->decode.lowConfidence, 0);
}

TEST(WsjtxMessage, OtherMagicSchemaOrTypeChangesNothing)
{
    TestStatus s;
    // Only schema 2 is accepted. For schemas 1, 3 and 0 not even the id is stored.
    for (uint32_t schema : {1u, 3u, 0u}) {
        auto r = QuietReader();
        WsjtxTestEncoder e(1, std::string("X"), schema);
        e.U64(7074000);
        Feed(*r, e);
        EXPECT_EQ(r->status.dialFrequency, 0u) << schema;
        EXPECT_STREQ(r->id, "");
    }
    auto r = QuietReader();
    // Schema 2 with a different magic number is refused too.
    WsjtxTestEncoder e(1, std::string("X"), 2, 0xADBCCBDBu);
    e.U64(7074000);
    Feed(*r, e);
    EXPECT_EQ(r->status.dialFrequency, 0u);
    // Type numbers the reader does not handle leave even the id unset.
    for (uint32_t type : {4u, 7u, 8u, 9u, 11u, 13u, 0xFFFFFFFFu}) {
        WsjtxTestEncoder t(type, std::string("X"));
        t.U64(7074000);
        Feed(*r, t);
        EXPECT_STREQ(r->id, "") << type;
    }
    // ReadHeader refuses a type other than the expected one.
    WsjtxTestEncoder c = EncodeClose();
    int32_t pos = -1;
    // A close is header only, so the expected type returns 0 with the position at the datagram's
    // end.
    EXPECT_EQ(r->ReadHeader(CLOSE_MESSAGE_TYPE, c.Data(), c.Length(), &pos), 0);
    EXPECT_EQ(pos, c.Length());
    // Asking for a clear on a close datagram returns 1.
    EXPECT_EQ(r->ReadHeader(CLEAR_MESSAGE_TYPE, c.Data(), c.Length(), &pos), 1);
    // A null buffer with a positive length and a negative length must both be refused without a
    // crash. The test checks nothing else.
    r->Parse(nullptr, 100);
    r->Parse(c.Data(), -5);
}

TEST(WsjtxMessage, BadTextLengthsEndTheMessage)
{
    // A length larger than what is left, and lengths with the top bit set
    // (negative as int32) other than the null marker.
    for (uint32_t n : {1000u, 0x80000000u, 0xFFFFFFFEu, 0x7FFFFFFFu}) {
        auto r = QuietReader();
        WsjtxTestEncoder e(1);
        // After the dial frequency, a text length n is followed by only one byte of text.
        e.U64(14074000).U32(n).U8('x');
        Feed(*r, e);
        // The field before the bad length is kept, the text is not stored, and reading stops
        // there.
        EXPECT_EQ(r->status.dialFrequency, 14074000u) << n;
        EXPECT_STREQ(r->status.mode, "") << n;
    }
}

// ---------------------------------------------------------------------------
// Every truncation point: a datagram cut at any length stores exactly the
// fields that lie completely inside it, and a decode or spot gives a record
// only when whole.

struct FieldCheck {
    // Checks that the reader holds the value the encoder wrote.
    std::function<bool(const WsjtxMessage&)> stored;     // holds the encoded value
    // Checks that the field is still at the fresh reader's start value.
    std::function<bool(const WsjtxMessage&)> initial;    // still at the start value
};

// For every cut from 0 to the full length, a fresh reader is prepared and parses exactly cut
// bytes. Each field whose recorded end lies at or before the cut must be stored, and all others
// must be untouched. For example, a field ending at byte 24 must be stored for a cut of 24 and
// stay initial for a cut of 23, so no partial field may ever reach the store.
void CheckEveryCut(const WsjtxTestEncoder& full, const std::vector<FieldCheck>& fields,
                   const std::function<void(WsjtxMessage&)>& prepare,
                   const std::function<void(const WsjtxMessage&, int32_t)>& extra)
{
    // The encoder records one end offset per field, so the checks must match them one to one, in
    // the same order.
    ASSERT_EQ(full.fieldEnds.size(), fields.size());
    for (int32_t cut = 0; cut <= full.Length(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        auto r = QuietReader();
        prepare(*r);
        // A buffer of exactly cut bytes lets the sanitizer build catch any read past the cut. For
        // a cut of 0 the data pointer may be null.
        std::vector<char> part(full.Data(), full.Data() + cut);   // exactly cut bytes, no slack
        r->Parse(part.data(), cut);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (static_cast<int32_t>(full.fieldEnds[i]) <= cut)
                EXPECT_TRUE(fields[i].stored(*r)) << "field " << i;
            else
                EXPECT_TRUE(fields[i].initial(*r)) << "field " << i;
        }
        // Per-test checks that depend on the cut, such as whether a record was made.
        extra(*r, cut);
    }
}

// Text check: the stored text equals the value, and the start value is an empty text.
#define TEXT_FIELD(expr, value) \
    FieldCheck { [](const WsjtxMessage& m) { return std::strcmp(m.expr, value) == 0; }, \
                 [](const WsjtxMessage& m) { return m.expr[0] == '\0'; } }
// Number check: the stored number equals the value, and the start value is zero.
#define NUM_FIELD(expr, value) \
    FieldCheck { [](const WsjtxMessage& m) { return m.expr == (value); }, \
                 [](const WsjtxMessage& m) { return m.expr == 0; } }

TEST(WsjtxMessageCuts, Status)
{
    TestStatus s;
    // These fields are set away from their defaults so that each stored value differs from the
    // zero or empty start value.
    s.subMode = std::string("A");
    s.fastMode = true;
    s.transmitting = true;
    s.txWatchdog = true;
    const std::vector<FieldCheck> fields = {
        NUM_FIELD(status.dialFrequency, 14074000u), TEXT_FIELD(status.mode, "FT8"),
        TEXT_FIELD(status.dxCall, "K1ABC"),        TEXT_FIELD(status.report, "-12"),
        TEXT_FIELD(status.txMode, "FT8"),          NUM_FIELD(status.txEnabled, 1),
        NUM_FIELD(status.transmitting, 1),         NUM_FIELD(status.decoding, 1),
        NUM_FIELD(status.rxDf, 1500u),             NUM_FIELD(status.txDf, 1234u),
        TEXT_FIELD(status.deCall, "DL1XYZ"),       TEXT_FIELD(status.deGrid, "JO62"),
        TEXT_FIELD(status.dxGrid, "FN42"),         NUM_FIELD(status.txWatchdog, 1),
        TEXT_FIELD(status.subMode, "A"),           NUM_FIELD(status.fastMode, 1),
        NUM_FIELD(status.specialOperationMode, 5), NUM_FIELD(status.frequencyTolerance, 50u),
        NUM_FIELD(status.trPeriod, 15u),           TEXT_FIELD(status.configurationName, "Default"),
        TEXT_FIELD(status.txMessage, "K1ABC DL1XYZ JO62"),
    };
    const WsjtxTestEncoder e = EncodeStatus(s);
    CheckEveryCut(
        e, fields, [](WsjtxMessage&) {},
        [&](const WsjtxMessage& m, int32_t cut) {
            // The id is set only once the whole header lies inside the cut.
            EXPECT_EQ(std::strcmp(m.id, "WSJT-X") == 0, cut >= static_cast<int32_t>(e.headerEnd));
        });
}

TEST(WsjtxMessageCuts, Decode)
{
    const WsjtxTestEncoder status = EncodeStatus(TestStatus{});
    TestDecode d;
    // Both flags are set true so they differ from the zero start value.
    d.lowConfidence = true;
    d.offAir = true;
    const std::vector<FieldCheck> fields = {
        NUM_FIELD(decode.isNew, 1),
        FieldCheck{[](const WsjtxMessage& m) { return m.decode.time.hour == 12 && m.decode.time.second == 45; },
                   [](const WsjtxMessage& m) { return m.decode.time.hour == 0 && m.decode.time.second == 0; }},
        NUM_FIELD(decode.snr, -7),
        NUM_FIELD(decode.deltaTime, 0.3),
        NUM_FIELD(decode.deltaFrequency, 1234u),
        TEXT_FIELD(decode.mode, "~"),
        // The accepted message is split in the store: its first word stays.
        FieldCheck{[](const WsjtxMessage& m) { return std::strcmp(m.decode.message, "CQ") == 0 ||
                                                      std::strcmp(m.decode.message, "CQ K1ABC FN42") == 0; },
                   [](const WsjtxMessage& m) { return m.decode.message[0] == '\0'; }},
        NUM_FIELD(decode.lowConfidence, 1),
        NUM_FIELD(decode.offAir, 1),
    };
    const WsjtxTestEncoder e = EncodeDecode(d);
    CheckEveryCut(
        e, fields, [&](WsjtxMessage& m) { Feed(m, status); },
        [&](const WsjtxMessage& m, int32_t cut) {
            // A record appears only for the uncut datagram, since the last field of this decode is
            // needed.
            EXPECT_EQ(m.callerRecord.caller[0] != '\0', cut == e.Length());
        });
}

TEST(WsjtxMessageCuts, WsprDecode)
{
    const WsjtxTestEncoder status = EncodeStatus(TestStatus{});
    TestWspr w;
    w.offAir = true;
    const std::vector<FieldCheck> fields = {
        NUM_FIELD(wspr.isNew, 1),
        FieldCheck{[](const WsjtxMessage& m) { return m.wspr.time.hour == 8 && m.wspr.time.minute == 10; },
                   [](const WsjtxMessage& m) { return m.wspr.time.hour == 0 && m.wspr.time.minute == 0; }},
        NUM_FIELD(wspr.snr, -21),
        NUM_FIELD(wspr.deltaTime, -0.5),
        NUM_FIELD(wspr.frequency, 14097071u),
        NUM_FIELD(wspr.drift, -1),
        TEXT_FIELD(wspr.callsign, "G4ABC"),
        TEXT_FIELD(wspr.grid, "IO91"),
        NUM_FIELD(wspr.power, 37),
        NUM_FIELD(wspr.offAir, 1),
    };
    const WsjtxTestEncoder e = EncodeWspr(w);
    // Index 8 in the field list is the power, the last field a spot needs.
    const int32_t powerEnd = static_cast<int32_t>(e.fieldEnds[8]);
    CheckEveryCut(
        e, fields, [&](WsjtxMessage& m) { Feed(m, status); },
        [&](const WsjtxMessage& m, int32_t cut) {
            // The off-air byte is optional: a spot ending after the power counts.
            EXPECT_EQ(m.callerRecord.caller[0] != '\0', cut >= powerEnd);
        });
}

TEST(WsjtxMessageCuts, QsoLogged)
{
    TestQso q;
    q.operatorCall = std::string("OP1");
    // Time spec 2 with an offset of 3600 seconds moves timeOn from 13:04 to 14:04.
    q.onSpec = 2;
    q.onOffset = 3600;
    const std::vector<FieldCheck> fields = {
        FieldCheck{[](const WsjtxMessage& m) { return m.qso.timeOff.nYear == 2024 && m.qso.timeOff.nMinute == 5; },
                   [](const WsjtxMessage& m) { return m.qso.timeOff.nYear == 1900; }},
        TEXT_FIELD(qso.dxCall, "K1ABC"),
        TEXT_FIELD(qso.dxGrid, "FN42"),
        NUM_FIELD(qso.txFrequency, 14075500u),
        TEXT_FIELD(qso.mode, "FT8"),
        TEXT_FIELD(qso.reportSent, "-10"),
        TEXT_FIELD(qso.reportReceived, "-14"),
        TEXT_FIELD(qso.txPower, "100"),
        TEXT_FIELD(qso.comments, "tnx"),
        TEXT_FIELD(qso.name, "Al"),
        // 13:04 plus one hour of offset.
        FieldCheck{[](const WsjtxMessage& m) { return m.qso.timeOn.nHour == 14 && m.qso.timeOn.nMinute == 4; },
                   [](const WsjtxMessage& m) { return m.qso.timeOn.nYear == 1900; }},
        TEXT_FIELD(qso.operatorCall, "OP1"),
        TEXT_FIELD(qso.myCall, "DL1XYZ"),
        TEXT_FIELD(qso.myGrid, "JO62"),
        TEXT_FIELD(qso.exchangeSent, "599"),
        TEXT_FIELD(qso.exchangeReceived, "579"),
        TEXT_FIELD(qso.propagationMode, "ES"),
    };
    CheckEveryCut(EncodeQso(q), fields, [](WsjtxMessage&) {}, [](const WsjtxMessage&, int32_t) {});
}

TEST(WsjtxMessageCuts, HeartbeatClearAndAdif)
{
    const std::vector<FieldCheck> hb = {
        NUM_FIELD(heartbeat.maximumSchema, 3u),
        TEXT_FIELD(heartbeat.version, "2.6.1"),
        TEXT_FIELD(heartbeat.revision, "r1"),
    };
    // The revision is the last field, so cuts inside it leave the version stored and the revision
    // empty.
    CheckEveryCut(EncodeHeartbeat(3, std::string("2.6.1"), Text(std::string("r1"))), hb, [](WsjtxMessage&) {},
                  [](const WsjtxMessage&, int32_t) {});
    // A cut before the window byte leaves clearWindow at 0.
    CheckEveryCut(EncodeClear(uint8_t{1}), {NUM_FIELD(clearWindow, 1)}, [](WsjtxMessage&) {},
                  [](const WsjtxMessage&, int32_t) {});
    CheckEveryCut(EncodeLoggedAdif(std::string("<eor>")), {TEXT_FIELD(adifText, "<eor>")}, [](WsjtxMessage&) {},
                  [](const WsjtxMessage&, int32_t) {});
}

// ---------------------------------------------------------------------------
// Date-times.

// Julian day of a civil date through the standard library (day 2440588 is
// 1 January 1970).
int64_t JulianDay(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    // sys_days counts days from 1 January 1970, so adding 2440588 gives the Julian day.
    return sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count() + 2440588;
}

// Encodes one date-time after a type-5 header, reads it from the header's end, and requires both
// success and that every byte was used.
AppDateTime ReadDt(WsjtxMessage& r, int64_t jd, uint32_t ms, uint8_t spec, int32_t offset = 0)
{
    WsjtxTestEncoder e(5);
    e.DateTime(jd, ms, spec, offset);
    int32_t pos = static_cast<int32_t>(e.headerEnd);
    AppDateTime t{};
    EXPECT_TRUE(r.ReadDateTime(e.Data(), e.Length(), &pos, &t));
    EXPECT_EQ(pos, e.Length());
    return t;
}

TEST(WsjtxMessageDateTime, JulianDaysMatchTheCivilCalendar)
{
    auto r = QuietReader();
    std::mt19937 rng(7);
    // 2000 random days across years 1 to 9999, added to fixed edge days such as leap days and the
    // turns of a century and a year.
    std::uniform_int_distribution<int64_t> dist(JulianDay(1, 1, 1), JulianDay(9999, 12, 31));
    std::vector<int64_t> days = {2440588, JulianDay(2024, 2, 29), JulianDay(2000, 2, 29), JulianDay(1900, 3, 1),
                                 JulianDay(2023, 12, 31), JulianDay(2024, 1, 1), JulianDay(1, 1, 1),
                                 JulianDay(9999, 12, 31)};
    for (int i = 0; i < 2000; ++i)
        days.push_back(dist(rng));
    for (int64_t jd : days) {
        using namespace std::chrono;
        const year_month_day ymd{sys_days{std::chrono::days{jd - 2440588}}};
        const weekday wd{sys_days{std::chrono::days{jd - 2440588}}};
        const AppDateTime t = ReadDt(*r, jd, 0, 1);
        ASSERT_EQ(t.nYear, static_cast<int>(ymd.year())) << jd;
        ASSERT_EQ(t.nMonth, static_cast<int>(static_cast<unsigned>(ymd.month()))) << jd;
        ASSERT_EQ(t.nDay, static_cast<int>(static_cast<unsigned>(ymd.day()))) << jd;
        // iso_encoding runs from Monday 1 to Sunday 7, so subtracting one gives the reader's
        // Monday 0 to Sunday 6.
        ASSERT_EQ(t.nWeekday, static_cast<int>(wd.iso_encoding()) - 1) << jd;
    }
}

TEST(WsjtxMessageDateTime, OffsetsAndTimeSpecs)
{
    auto r = QuietReader();
    const int64_t newYearsEve = JulianDay(2023, 12, 31);
    // 23:30 UTC plus one hour crosses into the new year.
    AppDateTime t = ReadDt(*r, newYearsEve, (23 * 3600 + 30 * 60) * 1000, 2, 3600);
    EXPECT_EQ(t.nYear, 2024);
    EXPECT_EQ(t.nMonth, 1);
    EXPECT_EQ(t.nDay, 1);
    EXPECT_EQ(t.nHour, 0);
    EXPECT_EQ(t.nMinute, 30);
    // A negative offset borrows back over a leap day.
    t = ReadDt(*r, JulianDay(2024, 3, 1), 10 * 60 * 1000, 2, -1800);
    EXPECT_EQ(t.nMonth, 2);
    EXPECT_EQ(t.nDay, 29);
    EXPECT_EQ(t.nHour, 23);
    EXPECT_EQ(t.nMinute, 40);
    // Offsets count in whole minutes only.
    t = ReadDt(*r, 2440588, 0, 2, 119);
    // 119 seconds gives minute 1, not 2: the 59 seconds left over are dropped.
    EXPECT_EQ(t.nMinute, 1);
    // Time specs 3 and above read no offset.
    t = ReadDt(*r, 2440588, 61 * 1000, 3);
    EXPECT_EQ(t.nMinute, 1);
    EXPECT_EQ(t.nSecond, 1);
    // An unknown spec such as 9 still reads the date and time.
    t = ReadDt(*r, 2440588, 0, 9);
    EXPECT_EQ(t.nYear, 1970);
    // A day outside years 1..9999 gives no date.
    t = ReadDt(*r, -5, 0, 1);
    EXPECT_EQ(t.nYear, 0);
    // The largest day together with extreme milliseconds and offset must not overflow into a valid
    // date.
    t = ReadDt(*r, INT64_MAX, 0xFFFFFFFFu, 2, INT32_MIN);
    EXPECT_EQ(t.nYear, 0);
}

}  // namespace
