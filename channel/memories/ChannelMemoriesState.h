// The state dump's "memories" section: per channel window its bank list,
// the six buttons' banks, the rows shown and the total, the first rows,
// the selection and the database worker's error bits.
#pragma once

void ChannelMemoriesStateRegister();
void ChannelMemoriesStateRemove();
