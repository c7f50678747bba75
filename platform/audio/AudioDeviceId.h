// Device identifiers of the audio layer.
//
// The program passes output devices around as wide strings (the ids of the
// device list). An id is "<back end>:<device name>", for example
// "alsa:hw:PCH,0", "pulse:alsa_output.pci-0000_00_1f.3.analog-stereo" or
// "null:0": the part in front of the first colon names the back end (for the
// sound-server back end the audio API), the rest the device as that back end
// names it. A null or empty id means the default output device. Every
// conversion between these ids and a back end's own device names is done
// here.
#pragma once

#include <string>

// UTF-8 <-> wide text (wchar_t holds one code point on Linux). Invalid UTF-8
// bytes become U+FFFD; code points that UTF-8 cannot carry are skipped.
std::wstring AudioUtf8ToWide(const std::string& text);
std::string AudioWideToUtf8(const std::wstring& text);

// "<api>:<name>" as a wide id.
std::wstring AudioMakeDeviceId(const std::string& api, const std::string& name);

// Splits an id into back end (or API) and device name. False for a null or
// empty id and for one without a colon or with an empty back-end part.
bool AudioParseDeviceId(const wchar_t* id, std::string& api, std::string& name);

// True for a null or empty id: the default output device.
bool AudioIsDefaultDeviceId(const wchar_t* id);
