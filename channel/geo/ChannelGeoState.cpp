/*
 * Opens a channel window's Geo Plotter at start-up when ORVANE_OPEN_GEO names a slot, and supplies
 * the "geoPlots" section of the state dump. ChannelGeoStartup turns the variable's text into a
 * slot with ChannelGeoOpenSlot, shows that window's plotter, and registers WriteGeoPlotsSection
 * under the section name. ChannelGeoShutdown removes the section by the same name, so it has to
 * run while the windows still exist. When a dump is taken, WriteGeoPlotsSection visits every
 * window slot and, for each window that has a plotter, WritePlot writes one object, with WriteMark
 * writing the caller and called marks.
 */
#include "channel/geo/ChannelGeoState.h"

#include <cstdlib>
#include <string>

#include "base/AppJsonWriter.h"
#include "app/testaids/AppStateDump.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/window/ChannelWindows.h"

namespace {

// Each mark becomes a named object. Its char-array fields go to Text together with their array
// sizes, so the writer is given the buffer bound as well as the data.
void WriteMark(AppJsonWriter& j, const char* key, const GeoMapMark& m)
{
    j.BeginObject(key);
    j.Text("name", m.name, sizeof(m.name));
    j.Text("locator", m.locator, sizeof(m.locator));
    j.Double("longitude", m.longitude);
    j.Double("latitude", m.latitude);
    j.Int("id", m.id);
    j.EndObject();
}

void WritePlot(AppJsonWriter& j, const CAppGuiChannelSingle& w)
{
    // The caller must pass only a window whose geoPlot is set; WriteGeoPlotsSection checks this
    // before calling.
    const AppGuiGEOplot& p = *w.geoPlot;
    j.BeginObject();
    j.String("window", w.name);
    j.Int("channelIndex", p.channelIndex);
    j.Bool("shown", w.geoShown);
    j.Bool("warning", w.geoWarning);
    j.Int("tableMode", p.tableMode);
    j.Int("projection", p.projection);
    j.Int("shownField", p.shownField);
    j.Int("paletteChoice", p.paletteChoice);
    j.Int("backgroundLevel", p.backgroundLevel);
    j.BeginObject("view");
    j.Double("lonCenter", p.viewLonCenter);
    j.Double("latCenter", p.viewLatCenter);
    j.Double("lonSpan", p.viewLonSpan);
    j.Double("latSpan", p.viewLatSpan);
    j.Double("lonShift", p.viewLonShift);
    j.Double("latShift", p.viewLatShift);
    j.Int("zoomLevel", p.zoomLevel);
    j.Int("mouseState", p.mouseState);
    j.Double("pickRadius", p.pickRadius);
    j.EndObject();
    const float shown[2] = {p.shownSize.x, p.shownSize.y};
    j.Floats("shownSize", shown, 2);
    const float origin[2] = {p.imageOrigin.x, p.imageOrigin.y};
    j.Floats("imageOrigin", origin, 2);
    j.Int("textureUploads", p.textureUploads);
    j.Int("postedDrawings", p.postedDrawings);
    // The drawer's counters are atomics and each one is loaded separately. The dump therefore
    // shows each value at the moment it was read, not one consistent set.
    j.Int("drawCount", p.drawer->drawCount.load());
    j.Double("lastDrawMs", p.drawer->lastDrawMs.load());
    j.Int("lastReadResult", p.lastReadResult);
    j.BeginObject("forecastRead");
    // "reading" comes from the plotter's ForecastReading() and "holdsTurn" from the reader's own
    // atomic flag. Writing them side by side lets the two be compared.
    j.Bool("reading", p.ForecastReading());
    j.Bool("holdsTurn", p.forecastReader->reading.load());
    j.Int("readerPid", p.forecastReader->readerPid.load());
    j.Int("posted", p.forecastPosted);
    j.Int("taken", p.forecastTaken);
    j.Int("reads", p.forecastReads);
    j.Int("stopped", p.forecastStops);
    j.Int("cancelled", p.forecastReader->cancelledCount.load());
    j.Int("frames", p.forecastReadFrames);
    j.Int("firstFrame", p.forecastReadFirstFrame);
    j.Int("lastFrame", p.forecastReadLastFrame);
    j.Text("tecUnits", p.tecUnits, sizeof(p.tecUnits));
    j.EndObject();
    j.Int("lastNoaaCounter", p.lastNoaaCounter);
    j.Double("cursorLon", p.cursorLon);
    j.Double("cursorLat", p.cursorLat);
    j.Int("selectedCallerId", p.selectedCallerId);
    j.Int("selectedCallerRow", p.selectedCallerRow);
    // For locatorLinks and wrthShown only the element counts are written, not the contents.
    j.Int("locatorLinks", static_cast<int64_t>(p.locatorLinks.size()));
    WriteMark(j, "markCaller", p.markCaller);
    WriteMark(j, "markCalled", p.markCalled);
    // These flags are int fields, and != 0 writes any nonzero value as true.
    j.Bool("updateFreq", p.updateFreq != 0);
    j.Bool("clearMsgOnFreq", p.clearMsgOnFreq != 0);
    j.Bool("deleteMsg", p.deleteMsg != 0);
    j.Int("deleteTimeoutIndex", p.deleteTimeoutIndex);
    j.Bool("viewAllMsg", p.viewAllMsg != 0);
    j.Bool("lookupDocked", p.lookupDocked != 0);
    j.Bool("lookupWindowOpen", p.lookupWindowOpen != 0);
    j.Bool("hoverActive", p.hoverActive != 0);
    j.Text("pendingCaller", p.pendingCaller, sizeof(p.pendingCaller));
    j.Text("pendingCalled", p.pendingCalled, sizeof(p.pendingCalled));
    j.BeginArray("lookupResults");
    for (const QrzLookupResult& r : p.lookupResults) {
        j.BeginObject();
        j.Text("callsign", r.callsign, sizeof(r.callsign));
        j.Text("grid", r.grid, sizeof(r.grid));
        j.Int("flags", r.flags);
        j.EndObject();
    }
    j.EndArray();
    j.Int("wrthShown", static_cast<int64_t>(p.wrthShown.size()));
    j.Int("selectedWrthRow", p.selectedWrthRow);
    j.Int("selectedWrthId", p.selectedWrthId);
    j.Double("selectedWrthFreq", p.selectedWrthFreq);
    // The six levels go out as an unnamed array in a fixed order: TEC min/max, foF2 min/max, hmF2
    // min/max. Readers of the dump pick them out by position.
    const double levels[6] = {p.tecMin, p.tecMax, p.fof2Min, p.fof2Max, p.hmf2Min, p.hmf2Max};
    j.BeginArray("levels");
    for (double v : levels)
        j.Double(nullptr, v);
    j.EndArray();
    j.String("plotTime", p.plotTime->szText);
    j.EndObject();
}

void WriteGeoPlotsSection(AppJsonWriter& j)
{
    j.BeginArray();
    // Windows that are missing or have no plotter are skipped, so an array index need not equal
    // the slot. Each object is identified by its "window" name and "channelIndex".
    for (int slot = 0; slot < kChannelWindowCount; ++slot) {
        const CAppGuiChannelSingle* w = ChannelWindow(slot);
        if (w != nullptr && w->geoPlot != nullptr)
            WritePlot(j, *w);
    }
    j.EndArray();
}

}  // namespace

int ChannelGeoOpenSlot(const char* text)
{
    // Only one character '0' to '5' followed by the terminator is accepted. An unset variable
    // (null), an empty string, "6", "12" or " 3" all give -1, while "3" gives 3.
    if (text == nullptr || text[0] < '0' || text[0] > '5' || text[1] != '\0')
        return -1;
    return text[0] - '0';
}

void ChannelGeoStartup()
{
    const int slot = ChannelGeoOpenSlot(std::getenv("ORVANE_OPEN_GEO"));
    // The plotter is shown only when ChannelWindow returns a window for the slot.
    if (CAppGuiChannelSingle* w = ChannelWindow(slot))
        w->ShowGeoPlotter();
    AppStateAddSection("geoPlots", WriteGeoPlotsSection);
}

void ChannelGeoShutdown() { AppStateRemoveSection("geoPlots"); }
