/*
 * Defines the start-up globals declared in the header, which stay zero or empty until start-up
 * code sets them, and formats the window title from the product name and version.
 */
#include "app/core/AppGuiMainGlobals.h"

#include <cstdio>

bool bOptFileMode = false;
bool bOptDebugFeatures = false;
bool bOptTestingFeatures = false;
int32_t nDeviceOpenResult = 0;
int32_t nFontErrorFlags = 0;
uint32_t nDbErrorFlags = 0;
bool bRunFolderReadOnly = false;
std::atomic<bool> bAppClosing{false};

char AppGuiWindowTitle[64] = {};
AppGuiTexture AppGuiLogo;

char rxSerialNumber[64] = {};
char rxFirmwareVersion[9] = {};
char rxHardwareVersion[64] = {};

void AppGuiFormatWindowTitle()
{
    // snprintf cuts a longer title to 63 characters and always ends it with a null.
    std::snprintf(AppGuiWindowTitle, sizeof AppGuiWindowTitle, "%s v%i.%i", kAppProductName, kAppVersionMajor,
                  kAppVersionMinor);
}
