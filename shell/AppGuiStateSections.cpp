#include "shell/AppGuiStateSections.h"

#include "app/core/AppGuiMainGlobals.h"
#include "app/core/AppGuiPopup.h"
#include "app/core/AppGuiStatusChange.h"
#include "app/panels/AppGuiTestingPanel.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "platform/usb/UsbDevice.h"
#include "platform/usb/UsbEmuBoard.h"
#include "source/AcquisitionBlock.h"
#include "source/DataSourceOrvane.h"

namespace {

void WriteGuiStatus(AppJsonWriter& j)
{
    const GuiStatus& s = guiStatus;
    j.BeginObject();
    j.Int("bDevicePresent", s.bDevicePresent);
    j.Int("nFileSource", s.nFileSource);
    j.Int("srchanidx", s.srchanidx);
    j.Int("nVHFBandIdx", s.nVHFBandIdx);
    j.Int("hf1Enable", s.hf1Enable);
    j.Int("hf2Enable", s.hf2Enable);
    j.Int("hf12Enable", s.hf12Enable);
    j.Int("vhf1Enable", s.vhf1Enable);
    j.Int("vhf2Enable", s.vhf2Enable);
    j.Int("vhf12Enable", s.vhf12Enable);
    j.BeginArray("dDDCFreq");
    for (int i = 0; i < 4; ++i)
        j.Double(nullptr, s.dDDCFreq[i]);  // packed record: no references into it
    j.EndArray();
    const int att[4] = {s.nHf1AttIdx, s.nHf2AttIdx, s.nVhf1AttIdx, s.nVhf2AttIdx};
    j.BeginArray("attIdx");
    for (int a : att)
        j.Int(nullptr, a);
    j.EndArray();
    j.Int("hf1PreselOn", s.hf1PreselOn);
    j.Int("hf2PreselOn", s.hf2PreselOn);
    j.Int("vhf1PreampOn", s.vhf1PreampOn);
    j.Int("vhf2PreampOn", s.vhf2PreampOn);
    j.Int("vhfFilterSplit", s.vhfFilterSplit);
    j.Double("dFreqCalFactor", s.dFreqCalFactor);
    j.BeginArray("biasOn");
    for (uint8_t b : s.biasOn)
        j.Int(nullptr, b);
    j.EndArray();
    j.EndObject();
}

void WriteStartup(AppJsonWriter& j)
{
    j.BeginObject();
    j.Bool("bOptFileMode", bOptFileMode);
    j.Bool("bOptDebugFeatures", bOptDebugFeatures);
    j.Bool("bOptTestingFeatures", bOptTestingFeatures);
    j.Int("nDeviceOpenResult", nDeviceOpenResult);
    j.Int("nFontErrorFlags", nFontErrorFlags);
    j.Uint("nDbErrorFlags", nDbErrorFlags);
    j.Bool("bRunFolderReadOnly", bRunFolderReadOnly);
    j.String("rxSerialNumber", rxSerialNumber);
    j.String("rxFirmwareVersion", rxFirmwareVersion);
    j.String("rxHardwareVersion", rxHardwareVersion);
    j.EndObject();
}

void WriteSettings(AppJsonWriter& j)
{
    const AppGuiSettings& s = appGuiSettings;
    j.BeginObject();
    j.Bool("bPanelSourceOpen", s.bPanelSourceOpen);
    j.Bool("bPanelAdcChannelsOpen", s.bPanelAdcChannelsOpen);
    j.Bool("bPanelRecPlayOpen", s.bPanelRecPlayOpen);
    j.Bool("bPanelMiscOpen", s.bPanelMiscOpen);
    j.Bool("bShowWarningPopups", s.bShowWarningPopups);
    j.Bool("bShowBiasOn", s.bShowBiasOn);
    j.EndObject();
}

void WriteReceiver(AppJsonWriter& j)
{
    const CDataSourceOrvane& d = dataSourceOrvane;
    j.BeginObject();
    j.Bool("opened", d._bOpened);
    j.Bool("streaming", d.IsStreaming());
    j.Bool("playback", d._bPlayback);
    j.Bool("recording", d._bRecording);
    j.Int("streamError", d.StreamingError());
    j.Int("startError", d.StartError());
    j.Int("recStreamError", d.RecStreamError());
    j.Uint("packets", d._pAcqBlock != nullptr ? d._pAcqBlock->nPacketsDelivered.load() : 0);
    j.Uint("packetsLost", d.PacketsLost());
    j.Uint("recPacketsLost", d.RecPacketsLost());
    // The board's packet numbers around the current or last recording.
    const auto packetOrNull = [&j](const char* key, int64_t number) {
        if (number < 0)
            j.Null(key);
        else
            j.Int(key, number);
    };
    packetOrNull("recPacketBefore", d.RecPacketBefore());
    packetOrNull("recPacketAtStop", d.RecPacketAtStop());
    j.Uint("ctlReg", d.uCtlReg);
    j.EndObject();
}

void WriteStatusChange(AppJsonWriter& j)
{
    const AppGuiStatusChangeCounts& c = appGuiStatusChangeCounts;
    j.BeginObject();
    j.Uint("handled", c.handled);
    j.Uint("stops", c.stops);
    j.Uint("starts", c.starts);
    j.Uint("streamFailures", appGuiStreamFailure.count);
    j.Int("lastStreamError", appGuiStreamFailure.lastError);
    j.Bool("lastErrorAtStart", appGuiStreamFailure.lastAtStart);
    j.Uint("restartFailures", appGuiStreamFailure.startFailures);
    j.Bool("awaitingRestart", appGuiStreamFailure.awaitingRestart);
    j.EndObject();
}

// The emulated board (null on a real board): as the bus sees it, whether a
// search would find it now, the connections asked for while it was away and
// whether its stream fault has fired; and its own packet counts, the packets
// it sent and dropped since power-up, the number of the last packet it
// handed over and the runs of dropped packets of the current stream by their
// numbers, so that a test can tell the packets the board never handed over
// from packets lost inside the program.
void WriteUsbEmulator(AppJsonWriter& j)
{
    if (!UsbUseEmulator()) {
        j.Null(nullptr);
        return;
    }
    CEmuBoard& board = CEmuBoard::Instance();
    j.BeginObject();
    j.Bool("onBus", board.OnBus());
    j.Uint("missedConnects", board.MissedConnects());
    j.Bool("streamFaultFired", board.StreamFaultFired());
    j.Uint("packetsSent", board.PacketsSent());
    j.Uint("packetsDropped", board.PacketsDropped());
    j.Uint("streamStarts", board.StreamStarts());
    uint64_t lastSent = 0;
    if (board.LastSentPacket(&lastSent))
        j.Uint("lastSentPacket", lastSent);
    else
        j.Null("lastSentPacket");
    j.BeginArray("dropRuns");
    for (const EmuDropRun& r : board.DropRuns()) {
        j.BeginObject();
        j.Uint("first", r.first);
        j.Uint("count", r.count);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
}

}  // namespace

void AppGuiRegisterStateSections()
{
    AppStateAddSection("guiStatus", WriteGuiStatus);
    AppStateAddSection("startup", WriteStartup);
    AppStateAddSection("settings", WriteSettings);
    AppStateAddSection("receiver", WriteReceiver);
    AppStateAddSection("statusChange", WriteStatusChange);
    AppStateAddSection("usbEmulator", WriteUsbEmulator);
    AppGuiPopupRegisterState();
    AppGuiTestingPanelRegisterState();
}
