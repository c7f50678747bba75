#include "source/BoardFiles.h"

#include <filesystem>
#include <string_view>

bool BoardFileIsPlaceholder(FILE* f)
{
    if (f == nullptr)
        return false;
    char head[kBoardPlaceholderSpan];
    const size_t n = std::fread(head, 1, sizeof head, f);
    // Puts the read position back at the start so the loader reads the whole file after this
    // check.
    std::rewind(f);
    const std::string_view text(head, n);
    return text.find(std::string_view(kBoardPlaceholderMark)) != std::string_view::npos ||
           BoardFileHeadIsEarlierStandIn(text);
}

std::string BoardFilesHint()
{
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    if (ec)
        folder = "the folder the program starts in";
    return std::string("The board maker's files ") + kBoardFirmwareEeprom + ", " + kBoardFirmwareNoEeprom + ", " +
           kBoardBitstream250 + " and " + kBoardBitstream200 + " belong in " + folder;
}
