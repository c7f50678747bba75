// The shell's duties toward the geo download workers: the four forecast
// downloaders with their exchanges, the world-map loader and the broadcast
// station-list worker. Called from the shell's geo start-up, per-frame step
// and shutdown (GUI thread).
#pragma once

#include <vector>

class CAppGuiGEOShape;
class CAppGuiLoadFiles;
class CAppGuiWRTH;
struct AppGuiSettings;

// Start-up: the closing flag for downloads, the removal of partial downloads
// (the downloader's temporary files in GeoFiles/nc, GeoFiles/xml and
// GeoFiles, untouched for 10 minutes) that a kill left behind, the
// exchanges' start values,
// the four forecast downloaders (channel index i, started), the map loader
// on the emptied shape vector (its status ORed into GeoErrorFlags), the
// station-list worker (started), and the "geoFiles" state-dump section.
void GeoDownloadsStartup();

// Per frame: each channel's forecast post and collect through its exchange
// (switch "Enable file download"), then the station-list post (while the
// apply flag is set) and, with the list switched on, its collection into
// the shared list. Results go into GeoErrorFlags.
void GeoDownloadsManageFrame(const AppGuiSettings& settings);

// Shutdown, first step: waits (100 ms polls) until the map loader has
// stopped, then 100 ms more.
void GeoDownloadsWaitForLoader();
// Shutdown, last step: the forecast downloaders, the loader, then the
// station-list worker. Safe without a start-up.
void GeoDownloadsShutdown();

// The objects (null before start-up and after shutdown).
CAppGuiGEOShape* GeoForecastDownloader(int channel);
CAppGuiLoadFiles* GeoMapLoader();
CAppGuiWRTH* GeoStationListWorker();
