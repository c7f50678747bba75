// A channel window stand-in for the memories tests: records the calls of
// the memories object and answers with settable figures. Optionally posts
// the requests to a real worker the way the window does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "memories/AppGuiDatabase.h"
#include "memories/AppMemoriesHost.h"

// Each overridden action appends one Call to calls in the order it arrives, and each query returns
// a public field that a test sets beforehand. Database hands back worker, so requests reach a real
// worker only when a test assigns one.
class FakeMemoriesHost : public CAppMemoriesHost {
public:
    // One recorded call. Integer arguments go into a and b, with bools stored as 0 or 1; a name
    // goes into text and a frequency into value. Fields the call has no use for keep their
    // defaults.
    struct Call {
        Call(std::string name, int64_t first = 0, int64_t second = 0, std::string words = {}, double number = 0.0)
            : op(std::move(name)), a(first), b(second), text(std::move(words)), value(number)
        {
        }
        std::string op;
        int64_t a = 0, b = 0;
        std::string text;
        double value = 0.0;
    };

    // The Call keeps force in a and reset in b.
    void RefreshMemories(bool force, bool reset) override { calls.push_back({"Refresh", force, reset}); }
    // The Call keeps mode, bank, name and hz; the unnamed arguments are not kept. The -1 return
    // means no row id is ever reported.
    int AddMemory(double hz, const char* name, const char*, int32_t mode, int32_t bank, float, float) override
    {
        calls.push_back({"Add", mode, bank, name, hz});
        return -1;
    }
    void UpdateMemory(int64_t id, double hz, const char* name, const char*, int32_t, int32_t bank, int32_t, float,
                      float) override
    {
        calls.push_back({"Update", id, bank, name, hz});
    }
    void SetMemoryMode(int64_t id, int32_t mode) override { calls.push_back({"SetMemoryMode", id, mode}); }
    void RenameBank(int32_t bank, const char* text) override { calls.push_back({"RenameBank", bank, 0, text}); }
    void DeleteBank(int32_t bank, int32_t kind) override { calls.push_back({"DeleteBank", bank, kind}); }
    void DeleteMemory(int64_t id) override { calls.push_back({"DeleteMemory", id}); }
    // The answer comes from acceptFrequency, so a test can make the host refuse any frequency;
    // centre is kept in a.
    bool CheckFrequency(double value, bool centre) override
    {
        calls.push_back({"Check", centre, 0, "", value});
        return acceptFrequency;
    }
    void TuneFrequency(double value, bool centre, bool tracking) override
    {
        calls.push_back({"Tune", centre, tracking, "", value});
    }
    void SetDabService(uint32_t id) override { calls.push_back({"SetDabService", id}); }
    // Sets demod to the code at that index of modes, so a later DemodCode reports it. For example,
    // index 3 with the default list gives 5.
    bool SetModo(int index) override
    {
        calls.push_back({"SetModo", index});
        demod = modes[index];
        return true;
    }
    int32_t ModeCount() const override { return static_cast<int32_t>(modes.size()); }
    int32_t ModeAt(int32_t i) const override { return modes[i]; }
    int32_t DemodCode() const override { return demod; }
    double CenterHz() const override { return centerHz; }
    double TunedHz() const override { return tunedHz; }
    int32_t DisplayUnit() const override { return unit; }
    bool CenterMode() const override { return center; }
    bool TrackingMode() const override { return tracking; }
    uint32_t TunedDabService() const override { return dabService; }
    int32_t WindowSlot() const override { return slot; }
    CAppGuiDatabase* Database() override { return worker; }
    bool GeoPlotterOpen() const override { return geoOpen; }
    // The coordinates go into markLon and markLat rather than the Call, because a Call has only
    // one floating slot.
    void MarkMemoryOnMap(const char* name, float longitude, float latitude) override
    {
        calls.push_back({"Mark", 0, 0, name});
        markLon = longitude;
        markLat = latitude;
    }

    // Gives only the op names in call order, so a test can compare a whole sequence with one
    // expected list.
    std::vector<std::string> Ops() const
    {
        std::vector<std::string> o;
        for (const Call& c : calls)
            o.push_back(c.op);
        return o;
    }

    std::vector<Call> calls;
    // The default list has six codes, so ModeCount reports 6 unless a test changes it.
    std::vector<int32_t> modes = {1, 2, 3, 5, 6, 9};
    int32_t demod = 1;
    // Both frequencies start at 7 MHz, so the centre and the tuned frequency agree until a test
    // sets one apart.
    double centerHz = 7000000.0, tunedHz = 7000000.0;
    int32_t unit = 1;
    bool center = false, tracking = false;
    bool acceptFrequency = true;
    uint32_t dabService = 0;
    int32_t slot = 0;
    // Stays null unless a test assigns a worker; Database then returns null.
    CAppGuiDatabase* worker = nullptr;
    bool geoOpen = false;
    float markLon = 0.0f, markLat = 0.0f;
};
