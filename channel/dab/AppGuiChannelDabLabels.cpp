// The DAB labels the Memories Manager puts into its form: the received
// ensemble's label and the tuned service's label, trailing blanks cut,
// converted from the DAB character set to UTF-8.
#include <cstring>

#include "memories/MemManagerForm.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/dab/DabPanelModel.h"

namespace {

std::string LabelText(const char* label)
{
    char trimmed[DAB_LABEL_LEN + 1] = {};
    std::memcpy(trimmed, label, DAB_LABEL_LEN);
    TrimDabLabel(trimmed);
    return DabLabelToUtf8(trimmed);
}

}  // namespace

bool CAppGuiChannelSingle::DabLabels(std::string* ensemble, std::string* service) const
{
    const ChannelDabCopies* c = dabCopy.get();
    if (c == nullptr || (c->label[0] == '\0' && c->serviceCount <= 0))
        return false;
    if (ensemble != nullptr)
        *ensemble = LabelText(c->label);
    if (service != nullptr) {
        service->clear();
        for (int32_t i = 0; i < c->serviceCount && i < DAB_MAX_SERVICES; ++i)
            if (c->services[i].id == currentDabService)
                *service = LabelText(c->services[i].label);
    }
    return true;
}
