// WSJT-X traffic through one channel: datagrams per second through the UDP
// listener, the message reader and the merge into a caller table of 1000
// stations, and the listener thread's share of a core at 100 datagrams per
// second (the rate of a very busy band is well below that).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "geo/udp/JvUdpInput.h"
#include "geo/udp/WsjtxCallerTable.h"
#include "geo/udp/WsjtxMessage.h"
#include "geo/udp/WsjtxReceive.h"
#include "tests/geo/WsjtxTestEncoder.h"

namespace {

constexpr int kCallers = 1000;

// Turns an index into a call sign: the digit is i / 676, and the two letters are i in base 26. For
// example, 700 gives 1, then (700 / 26) % 26 = 0 ('A'), then 700 % 26 = 24 ('Y'), so the result is
// "K1XAY". Each index below 1000 gives a different sign.
std::string Callsign(int i)
{
    char s[16];
    std::snprintf(s, sizeof s, "K%dX%c%c", i / 676, 'A' + (i / 26) % 26, 'A' + i % 26);
    return s;
}

// The letters use i % 18 and (i / 18) % 18, so they stay within A to R. The digits are the last
// two decimal digits of i, in reverse order. For example, 25 gives "HB52".
std::string Grid(int i)
{
    char g[5] = {static_cast<char>('A' + i % 18), static_cast<char>('A' + (i / 18) % 18),
                 static_cast<char>('0' + i % 10), static_cast<char>('0' + (i / 10) % 10), 0};
    return g;
}

// Decodes of the 1000 stations in a shuffled order.
std::vector<WsjtxTestEncoder> Decodes(int count)
{
    std::vector<WsjtxTestEncoder> v;
    // A fixed seed gives the same sequence on every run. Stations are drawn with replacement, so a
    // station can repeat, and the decode second cycles through 0 to 59.
    std::mt19937 rng(1);
    for (int i = 0; i < count; ++i) {
        const int k = static_cast<int>(rng() % kCallers);
        TestDecode d;
        d.message = "CQ " + Callsign(k) + " " + Grid(k);
        d.second = i % 60;
        v.push_back(EncodeDecode(d));
    }
    return v;
}

// Holds the caller table and the receive context. The counters are written on the listener thread
// and read by the benchmark thread.
struct Channel {
    WsjtxCallerTable table;
    std::atomic<bool> forwarding{false};
    UdpReceiveContext context;
    std::atomic<int64_t> received{0};
    // -1 means no datagram has been handled yet. The callback replaces it only once.
    std::atomic<int64_t> firstCpuNs{-1};
    std::atomic<int64_t> lastCpuNs{0};

    Channel()
    {
        context.callerTable = &table;
        context.forwardingOpen = &forwarding;
        // The reader sits in a global slot, and the destructor deletes it and sets the slot to
        // null, so only one Channel may be alive at a time.
        wsjtxMessageReaders[0] = new WsjtxMessage();
        wsjtxMessageReaders[0]->printMessages = false;
        // A table of 1000 stations heard before.
        WsjtxReceiveDatagram(0, wsjtxMessageReaders[0], &context, Buffer(EncodeStatus(TestStatus{})).data(),
                             EncodeStatus(TestStatus{}).Length());
        // Registers every one of the 1000 stations before any timing, so the timed datagrams merge
        // into a full table.
        for (int i = 0; i < kCallers; ++i) {
            TestDecode d;
            d.message = "CQ " + Callsign(i) + " " + Grid(i);
            const WsjtxTestEncoder e = EncodeDecode(d);
            WsjtxReceiveDatagram(0, wsjtxMessageReaders[0], &context, Buffer(e).data(), e.Length());
        }
    }
    ~Channel()
    {
        delete wsjtxMessageReaders[0];
        wsjtxMessageReaders[0] = nullptr;
    }
    // Appends a zero byte after the encoded bytes. Callers still pass the encoder's Length, so the
    // zero is not part of the datagram.
    static std::vector<char> Buffer(const WsjtxTestEncoder& e)
    {
        std::vector<char> b(e.bytes.begin(), e.bytes.end());
        b.push_back(0);
        return b;
    }

    // Runs on the listener's receive thread. The thread CPU clock is read after the datagram is
    // handled, so each reading includes that datagram.
    static void Callback(void* user, CJvUdpInput* in, char* data, int32_t length)
    {
        auto* self = static_cast<Channel*>(user);
        onReceiveCb_CH1(&self->context, in, data, length);
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        const int64_t ns = int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
        int64_t unset = -1;
        self->firstCpuNs.compare_exchange_strong(unset, ns);
        self->lastCpuNs = ns;
        // This is incremented last, with release order, so a waiter that sees the new count also
        // sees the earlier stores.
        self->received.fetch_add(1, std::memory_order_release);
    }
};

class Sender {
public:
    explicit Sender(uint16_t port)
    {
        _fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        _to.sin_family = AF_INET;
        _to.sin_port = htons(port);
        _to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { ::close(_fd); }
    // The return value of sendto is not checked, so a lost datagram shows up only as a waiter that
    // never finishes.
    void Send(const WsjtxTestEncoder& e)
    {
        ::sendto(_fd, e.bytes.data(), e.bytes.size(), 0, reinterpret_cast<sockaddr*>(&_to), sizeof(_to));
    }

private:
    int _fd;
    sockaddr_in _to{};
};

// Parse and merge only (no sockets).
void BM_ReaderMerge1000(benchmark::State& state)
{
    Channel ch;
    const auto decodes = Decodes(4096);
    std::vector<std::vector<char>> buffers;
    for (const auto& e : decodes)
        buffers.push_back(Channel::Buffer(e));
    std::size_t i = 0;
    for (auto _ : state) {
        // Cycles through the 4096 prepared buffers, so the same datagrams are parsed again and
        // again.
        auto& b = buffers[i % buffers.size()];
        WsjtxReceiveDatagram(0, wsjtxMessageReaders[0], &ch.context, b.data(),
                             decodes[i % decodes.size()].Length());
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(i));
    // Reports the size of the caller table after the run.
    state.counters["callers"] = static_cast<double>(ch.table.callers.size());
}
BENCHMARK(BM_ReaderMerge1000);

// Loopback datagrams through the listener's receive thread, the reader and
// the merge; sent in windows of 64 so that none is lost in the socket
// buffer, each window waited for.
void BM_ListenerReaderMerge1000(benchmark::State& state)
{
    Channel ch;
    CJvUdpInput in;
    // Port 0 is passed to Start, and the sender is aimed at BoundPort().
    if (in.Start(0, &Channel::Callback, &ch) != 1) {
        state.SkipWithError("listener did not start");
        return;
    }
    Sender tx(in.BoundPort());
    const auto decodes = Decodes(4096);
    int64_t sent = 0;
    for (auto _ : state) {
        for (int k = 0; k < 64; ++k)
            tx.Send(decodes[static_cast<std::size_t>(sent++) % decodes.size()]);
        // sent is a running total, so this waits until every datagram of every window so far has
        // been handled.
        while (ch.received.load(std::memory_order_acquire) < sent)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(sent);
    in.Stop();
}
// The work happens on the listener thread, so wall time is the meaningful measure.
BENCHMARK(BM_ListenerReaderMerge1000)->UseRealTime();

// 100 datagrams per second for three seconds: CPU time of the listener's
// receive thread (its 10 ms idle waits included) over the wall time.
void BM_ListenerCoreShareAt100PerSecond(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh channel and listener are used, so the CPU readings start from this run alone.
        Channel ch;
        CJvUdpInput in;
        if (in.Start(0, &Channel::Callback, &ch) != 1) {
            state.SkipWithError("listener did not start");
            return;
        }
        Sender tx(in.BoundPort());
        const auto decodes = Decodes(300);
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < 300; ++k) {
            tx.Send(decodes[static_cast<std::size_t>(k)]);
            // Sleeps until absolute deadlines of t0 + 10 ms × (k + 1), so timing errors do not add
            // up. The 300 sends take about 3 s.
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10 * (k + 1)));
        }
        while (ch.received.load() < 300)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double wallNs =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        // The CPU time runs from the first callback's reading to the last one. For example, 30 ms
        // of CPU over 3000 ms of wall time gives 1 %.
        const double cpuNs = static_cast<double>(ch.lastCpuNs.load() - ch.firstCpuNs.load());
        state.counters["core_share_percent"] = 100.0 * cpuNs / wallNs;
        state.counters["datagrams"] = static_cast<double>(ch.received.load());
        state.counters["cpu_us_per_datagram"] = cpuNs / 1000.0 / static_cast<double>(ch.received.load());
        in.Stop();
    }
}
// One iteration already takes about three seconds and reports its own counters.
BENCHMARK(BM_ListenerCoreShareAt100PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
