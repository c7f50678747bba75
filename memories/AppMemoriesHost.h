// What the memories object and the Memories Manager need of their channel
// window: its memory-table requests, tuning and the few window figures they
// read. The channel window implements it; tests implement it with a fake.
#pragma once

#include <cstdint>
#include <string>

class CAppGuiDatabase;

class CAppMemoriesHost {
public:
    virtual ~CAppMemoriesHost() = default;

    // ---- memory-table requests (posted to the window's database worker) ----
    // Count and list again; `resetSelection` lets the next result select
    // afresh.
    virtual void RefreshMemories(bool force, bool resetSelection) = 0;
    // Adds one memory; returns -1 (the row id arrives with the result).
    virtual int AddMemory(double freqHz, const char* name, const char* chDesc, int32_t mode, int32_t bank,
                          float longitude, float latitude) = 0;
    virtual void UpdateMemory(int64_t id, double freqHz, const char* name, const char* chDesc, int32_t mode,
                              int32_t bank, int32_t dabService, float longitude, float latitude) = 0;
    virtual void SetMemoryMode(int64_t id, int32_t mode) = 0;
    // Renames a bank (bank 0 or less: reload banks and rows only).
    virtual void RenameBank(int32_t bank, const char* text) = 0;
    // kind 1: the bank and its memories; kind 2: its memories only.
    virtual void DeleteBank(int32_t bank, int32_t kind) = 0;
    // Soft-deletes one memory (Enabled 'false').
    virtual void DeleteMemory(int64_t id) = 0;

    // ---- tuning (values in the window's display unit) ----
    virtual bool CheckFrequency(double value, bool centre) = 0;
    virtual void TuneFrequency(double value, bool centre, bool tracking) = 0;
    virtual void SetDabService(uint32_t id) = 0;
    // Selects entry `index` of the window's mode list.
    virtual bool SetModo(int index) = 0;

    // ---- window figures ----
    virtual int32_t ModeCount() const = 0;
    virtual int32_t ModeAt(int32_t index) const = 0;   // EDemodCode of a mode-list entry
    // Index of a demodulation code in the mode list, -1 when it is not there.
    int32_t ModeIndexOf(int32_t code) const
    {
        for (int32_t i = 0; i < ModeCount(); ++i)
            if (ModeAt(i) == code)
                return i;
        return -1;
    }
    virtual int32_t DemodCode() const = 0;             // current demodulation of the sub-channel
    virtual double CenterHz() const = 0;               // down-converter frequency
    virtual double TunedHz() const = 0;                // centre plus sub-channel offset
    virtual int32_t DisplayUnit() const = 0;           // 0 Hz, 1 kHz, 2 MHz
    virtual bool CenterMode() const = 0;
    virtual bool TrackingMode() const = 0;
    virtual uint32_t TunedDabService() const = 0;
    // The window's slot: 0 HF 1, 1 HF 2, 2 VHF 1, 3 VHF 2, 4 HF 1 & 2, 5 VHF 1 & 2.
    virtual int32_t WindowSlot() const = 0;
    // The window's Geo Plotter window is open (false until there is one).
    virtual bool GeoPlotterOpen() const { return false; }
    // Shows a memory as the highlighted station of the Geo Plotter's map
    // (name, no locator, degrees; -361 no position), with no called
    // station, and asks for a new map image.
    virtual void MarkMemoryOnMap(const char* name, float longitude, float latitude)
    {
        (void)name;
        (void)longitude;
        (void)latitude;
    }
    // The received DAB ensemble's label and the tuned service's label
    // (empty when the service is not in the ensemble), trimmed and in UTF-8;
    // false without a received ensemble.
    virtual bool DabLabels(std::string* ensemble, std::string* service) const
    {
        (void)ensemble;
        (void)service;
        return false;
    }
    // The window's database worker (the manager's delete posts through it).
    virtual CAppGuiDatabase* Database() = 0;
};
