// The DAB audio settings of a VHF window pushed to its decoder each frame in
// DAB mode, each only when it changed since it was last applied: the mute
// decision (closed window, the Mute button, or auto-mute away from the
// focused window) and the DAB volume in dB.
#pragma once

class CAppGuiChannelSingle;

void ApplyDabAudioSettings(CAppGuiChannelSingle& w);
