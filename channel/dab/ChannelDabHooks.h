// What the channel windows' DAB side installs in the rest of the program at
// start-up and removes at shutdown: the VHF 1 window's DAB reading for the
// Settings window's "Use DAB+ Mux on VHF1".
#pragma once

void ChannelDabStartup();
void ChannelDabShutdown();
