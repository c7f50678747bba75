// Names of the DSP graph nodes. A node is found by its name (FindChild) and
// some parents recognise special children by it, so every creator takes the
// name from here.
#pragma once

// Channel graph
inline constexpr char EDspConverterCh[] = "EDspConverterCh";
inline constexpr char EDspNoiseBlankerCh[] = "EDspNoiseBlankerCh";
inline constexpr char EDspZoomDecimators[] = "EDspZoomDecimators";
inline constexpr char EDspSpectrumCh[] = "EDspSpectrumCh";
inline constexpr char EDspNco[] = "EDspNco";
inline constexpr char EDspDecimators[] = "EDspDecimators";
inline constexpr char EDspSubSpectrum[] = "EDspSubSpectrum";
inline constexpr char EDspAnalogDem[] = "EDspAnalogDem";

// Composite demodulator members
inline constexpr char EDspCplxFir[] = "EDspCplxFir";
inline constexpr char EDspCwResIIR[] = "EDspCwResIIR";
inline constexpr char EDspWFmDem[] = "EDspWFmDem";
inline constexpr char EDspWFmBufDspRds[] = "EDspWFmBufDspRds";
inline constexpr char EDspDscRemPost[] = "EDspDscRemPost";
inline constexpr char EDspDscRemPostIQ[] = "EDspDscRemPostIQ";
inline constexpr char EDspAudioAntiAliasFir[] = "EDspAudioAntiAliasFir";
inline constexpr char EDspInterpCplxFir[] = "EDspInterpCplxFir";
inline constexpr char EDspCwNco[] = "EDspCwNco";
inline constexpr char EDspRttyNco[] = "EDspRttyNco";
inline constexpr char EDspSMeter[] = "EDspSMeter";
inline constexpr char EDspAgcPre[] = "EDspAgcPre";
inline constexpr char EDspNrLmsFir[] = "EDspNrLmsFir";
inline constexpr char EDspNrLmsFirIQ[] = "EDspNrLmsFirIQ";
inline constexpr char EDspNrAnFir[] = "EDspNrAnFir";
inline constexpr char EDspNrAnFirIQ[] = "EDspNrAnFirIQ";
