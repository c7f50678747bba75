// A million mutated WSJT-X datagrams through one reader: bit flips, random
// bytes, damaged length fields, cuts and growths of valid datagrams of every
// type. Each datagram lies in a buffer of exactly its size, so the sanitizer
// build catches any read past its end; after each one every stored text must
// still end within its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "geo/WsjtxTestEncoder.h"
#include "geo/udp/WsjtxMessage.h"

namespace {

std::vector<std::vector<uint8_t>> Corpus()
{
    std::vector<std::vector<uint8_t>> c;
    TestStatus s;
    c.push_back(EncodeStatus(s).bytes);
    s.withTail = false;
    c.push_back(EncodeStatus(s).bytes);
    s.id = std::string("JTDX");
    WsjtxTestEncoder jtdx = EncodeStatus(s);
    jtdx.U8(1);
    c.push_back(jtdx.bytes);
    for (const char* m : {"CQ K1ABC FN42", "CQ DX K1ABC FN42", "K1ABC W9XYZ RR73", "W9XYZ K1ABC EN52"}) {
        TestDecode d;
        d.message = std::string(m);
        c.push_back(EncodeDecode(d).bytes);
    }
    c.push_back(EncodeWspr(TestWspr{}).bytes);
    TestQso q;
    c.push_back(EncodeQso(q).bytes);
    q.onSpec = 2;
    q.onOffset = -7200;
    c.push_back(EncodeQso(q).bytes);
    c.push_back(EncodeHeartbeat(3, std::string("2.6.1"), WsjtxTestEncoder::Text(std::string("r1"))).bytes);
    c.push_back(EncodeClear(uint8_t{2}).bytes);
    c.push_back(EncodeClose().bytes);
    c.push_back(EncodeLoggedAdif(std::string(300, 'A')).bytes);
    return c;
}

bool Terminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

bool StoreIsSound(const WsjtxMessage& m)
{
    const char* texts[] = {m.id, m.heartbeat.version, m.heartbeat.revision, m.status.mode, m.status.dxCall,
                           m.status.report, m.status.txMode, m.status.deCall, m.status.deGrid, m.status.dxGrid,
                           m.status.subMode, m.status.configurationName, m.status.txMessage, m.decode.mode,
                           m.decode.message, m.wspr.callsign, m.wspr.grid, m.qso.dxCall, m.qso.dxGrid, m.qso.mode,
                           m.qso.reportSent, m.qso.reportReceived, m.qso.txPower, m.qso.comments, m.qso.name,
                           m.qso.operatorCall, m.qso.myCall, m.qso.myGrid, m.qso.exchangeSent,
                           m.qso.exchangeReceived, m.qso.propagationMode, m.adifText};
    for (const char* t : texts)
        if (!Terminated(t, kWsjtxTextSize))
            return false;
    const WsjtxCallerRecord& r = m.callerRecord;
    return Terminated(r.caller, 16) && Terminated(r.locator, 16) && Terminated(r.called, 16);
}

void Mutate(std::vector<uint8_t>& d, std::mt19937& rng)
{
    const int kinds = 7;
    const int rounds = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < rounds; ++k) {
        const std::size_t n = d.size();
        switch (rng() % kinds) {
        case 0:   // flip a bit after the magic and schema
            if (n > 8)
                d[8 + rng() % (n - 8)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:   // a random byte
            if (n > 0)
                d[rng() % n] = static_cast<uint8_t>(rng());
            break;
        case 2: {   // a damaged 32-bit field, often a text length
            static const uint32_t values[] = {0u, 1u, 63u, 64u, 65u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu,
                                              0xFFFFFFFFu, 0x00010000u};
            if (n >= 16) {
                const std::size_t at = 12 + rng() % (n - 15);
                const uint32_t v = rng() % 3 == 0 ? static_cast<uint32_t>(rng()) : values[rng() % 10];
                for (int i = 0; i < 4; ++i)
                    d[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
            }
            break;
        }
        case 3:   // cut
            d.resize(rng() % (n + 1));
            break;
        case 4: {   // grow with random bytes
            const std::size_t extra = 1 + rng() % 16;
            for (std::size_t i = 0; i < extra; ++i)
                d.push_back(static_cast<uint8_t>(rng()));
            break;
        }
        case 5:   // change the type
            if (n >= 12)
                d[11] = static_cast<uint8_t>(rng() % 14);
            break;
        default:   // drop one byte in the middle
            if (n > 13)
                d.erase(d.begin() + static_cast<std::ptrdiff_t>(12 + rng() % (n - 12)));
            break;
        }
    }
}

TEST(WsjtxMessageFuzz, MillionMutatedDatagrams)
{
    const auto corpus = Corpus();
    WsjtxMessage reader;
    reader.printMessages = false;
    std::mt19937 rng(20240229);
    int records = 0;
    for (int i = 0; i < 1000000; ++i) {
        std::vector<uint8_t> d = corpus[rng() % corpus.size()];
        Mutate(d, rng);
        // Exactly the datagram's bytes on the heap (a zero-length datagram
        // still gets an allocation of its own).
        std::vector<char> exact(d.begin(), d.end());
        exact.shrink_to_fit();
        reader.Parse(exact.empty() ? nullptr : exact.data(), static_cast<int32_t>(exact.size()));
        if (reader.callerRecord.caller[0] != '\0')
            ++records;
        ASSERT_TRUE(StoreIsSound(reader)) << "datagram " << i;
        reader.callerRecord.caller[0] = '\0';
    }
    // Many mutations leave a decode or spot usable.
    EXPECT_GT(records, 1000);
}

}  // namespace
