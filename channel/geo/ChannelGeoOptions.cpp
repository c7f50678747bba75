/*
 * Copies the Geo Plotter's options between a channel window's stored settings and its plot.
 * Loading checks the stored indices, choices and level limits, putting a default in place of a
 * value outside its range, then asks for a WRTH refilter and a map redraw. Saving writes the
 * plot's values back unchecked, turning its flags into bools. CreateGeoPlot runs the load each
 * time it makes a plot.
 */
#include "channel/geo/ChannelGeoOptions.h"

#include "geo/plot/AppGuiGEOplot.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "channel/window/ChannelWindowSettings.h"

namespace {

// A value outside [lo, hi] takes the fallback; NaN fails both comparisons and takes it too.
double GeoRangeOr(double v, double lo, double hi, double fallback) { return v >= lo && v <= hi ? v : fallback; }

}  // namespace

void GeoPlotLoadOptions(AppGuiGEOplot& plot, const ChannelWindowSettings& s)
{
    plot.shownField = s.geoMapQuantity >= 0 && s.geoMapQuantity <= 2 ? s.geoMapQuantity : 0;
    plot.projection = s.geoProjection == 1 ? 1 : 0;
    plot.tableMode = s.geoTableTab >= 0 && s.geoTableTab <= 2 ? s.geoTableTab : 0;
    plot.paletteChoice = s.geoPalette == 1 ? 1 : 0;
    // Only 0 and 255 are kept; any other stored background gives 0.
    plot.backgroundLevel = s.geoBackground == 255 ? 255 : 0;
    plot.viewAllMsg = s.wsjtxViewAllMsg;
    plot.updateFreq = s.wsjtxUpdateFreq;
    plot.deleteMsg = s.wsjtxDeleteMsg;
    plot.clearMsgOnFreq = s.wsjtxClearMsgOnFreq;
    // -1: the stored time-out is in no list entry: no expiry.
    plot.deleteTimeoutIndex = s.wsjtxTimeoutIndex >= -1 && s.wsjtxTimeoutIndex < kGeoTimeoutCount ? s.wsjtxTimeoutIndex : 1;
    // A time step outside the list gives entry 0.
    plot.timeStepIndex = s.geoBrowseStepIndex >= 0 && s.geoBrowseStepIndex < kGeoTimeStepCount ? s.geoBrowseStepIndex : 0;
    plot.utcTime = s.geoTimeUtc;
    if (plot.noaaExchange != nullptr) {
        plot.noaaExchange->live = s.noaaLive;
        plot.noaaExchange->keepAllFiles = s.noaaKeepAllFiles;
    }
    const double* r = s.geoLevelRange;
    // Each limit is checked against its own range: a stored tecMax of 150 becomes 100, while
    // tecMin keeps its stored value.
    plot.tecMin = GeoRangeOr(r[0], 0, 100, 0);
    plot.tecMax = GeoRangeOr(r[1], 0, 100, 100);
    plot.fof2Min = GeoRangeOr(r[2], 0, 28, 0);
    plot.fof2Max = GeoRangeOr(r[3], 0, 28, 28);
    plot.hmf2Min = GeoRangeOr(r[4], 0, 1000, 0);
    plot.hmf2Max = GeoRangeOr(r[5], 0, 1000, 1000);
    for (int h = 0; h < 5; ++h)
        plot.headerOpen[h] = s.geoFormHeaderOpen[h];
    // Docked is the inverse of the stored undock flag.
    plot.lookupDocked = s.geoUndockQrz ? 0 : 1;
    if (plot.plotTime != nullptr)
        plot.plotTime->bUTC = plot.utcTime != 0;
    plot.wrthRefilter = 1;
    plot.redrawRequest = 1;
}

void GeoPlotSaveOptions(const AppGuiGEOplot& plot, ChannelWindowSettings& s)
{
    s.geoMapQuantity = plot.shownField;
    s.geoProjection = plot.projection;
    s.geoTableTab = plot.tableMode;
    s.geoPalette = plot.paletteChoice;
    s.geoBackground = plot.backgroundLevel;
    s.wsjtxViewAllMsg = plot.viewAllMsg != 0;
    s.wsjtxUpdateFreq = plot.updateFreq != 0;
    s.wsjtxDeleteMsg = plot.deleteMsg != 0;
    s.wsjtxClearMsgOnFreq = plot.clearMsgOnFreq != 0;
    s.wsjtxTimeoutIndex = plot.deleteTimeoutIndex;
    s.geoBrowseStepIndex = plot.timeStepIndex;
    s.geoTimeUtc = plot.utcTime != 0;
    if (plot.noaaExchange != nullptr) {
        s.noaaLive = plot.noaaExchange->live != 0;
        s.noaaKeepAllFiles = plot.noaaExchange->keepAllFiles != 0;
    }
    // The same order as the load reads them: TEC, foF2, hmF2, each minimum then maximum.
    const double r[6] = {plot.tecMin, plot.tecMax, plot.fof2Min, plot.fof2Max, plot.hmf2Min, plot.hmf2Max};
    for (int i = 0; i < 6; ++i)
        s.geoLevelRange[i] = r[i];
    for (int h = 0; h < 5; ++h)
        s.geoFormHeaderOpen[h] = plot.headerOpen[h] != 0;
    s.geoUndockQrz = plot.lookupDocked == 0;
}
