// The character filter of the recording-label text inputs.
#pragma once

struct ImGuiInputTextCallbackData;

// Character filter of the recording-label inputs: 0 accepts digits, '-', the
// 26 letters in both cases, '_' and the space; 1 rejects everything else.
int AppGuiRecLabelFilter(ImGuiInputTextCallbackData* data);
