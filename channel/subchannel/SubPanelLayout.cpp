#include "channel/subchannel/SubPanelLayout.h"

#include <algorithm>

namespace {

// Pitch of one IF row in its table: the button and the cell padding above
// and below it.
constexpr float kIfRowPitch = kSubButtonHeight + 2.0f * kSubIfRowPadding;
// The S-meter row is 65 pixels high.
constexpr float kSMeterHeight = 65.0f;
// The radiotext field is 2.2 font heights high.
constexpr float kRadiotextLines = 2.2f;

}  // namespace

float SubMListTop(const SubPanelMetrics& m, float columnHeight)
{
    return columnHeight - m.windowPaddingY - (2.0f * m.itemSpacingY + kSubButtonHeight);
}

float SubRdsTop(const SubPanelMetrics& m, float columnHeight)
{
    return columnHeight - m.windowPaddingY - (3.0f * m.itemSpacingY + 2.0f * kSubButtonHeight);
}

float SubIfColumnHeight(const SubPanelMetrics& m, int32_t rows, bool rdsSwitch)
{
    // Without a filter set the column still shows one "--" button.
    const float rowsEnd = m.windowPaddingY + m.textHeight + m.itemSpacingY +
                          static_cast<float>(std::max(rows, 1)) * kIfRowPitch;
    // The lowest switch's top sits this far above the column's bottom.
    const float switches = m.windowPaddingY + (rdsSwitch ? 3.0f * m.itemSpacingY + 2.0f * kSubButtonHeight
                                                         : 2.0f * m.itemSpacingY + kSubButtonHeight);
    return rowsEnd + m.itemSpacingY + switches;
}

std::vector<int32_t> SubTabRows(const float* widths, int32_t n, float arrowWidth, float spacingX, float avail)
{
    std::vector<int32_t> rows(static_cast<size_t>(std::max(n, 0)), 0);
    const float start = arrowWidth + spacingX;
    float x = start;
    int32_t row = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (x > start && x + widths[k] > avail) {
            ++row;
            x = start;
        }
        rows[static_cast<size_t>(k)] = row;
        x += widths[k];
    }
    return rows;
}

float SubTabWidth(float stated, float labelWidth, float framePaddingX)
{
    return std::max(stated, labelWidth + 2.0f * framePaddingX);
}

int32_t SubAgcButtonsPerRow(const SubPanelMetrics& m, float avail)
{
    const int32_t fit = std::clamp(static_cast<int32_t>((avail + m.itemSpacingX) / (50.0f + m.itemSpacingX)), 1, 4);
    const int32_t rows = (4 + fit - 1) / fit;
    return (4 + rows - 1) / rows;
}

int32_t SubAgcButtonRows(const SubPanelMetrics& m, float avail)
{
    const int32_t perRow = SubAgcButtonsPerRow(m, avail);
    return (4 + perRow - 1) / perRow;
}

float SubParameterAreaHeight(const SubPanelMetrics& m, int32_t tabRows, int32_t agcRows)
{
    const float t = static_cast<float>(std::max(tabRows, 1));
    const float a = static_cast<float>(std::max(agcRows, 1));
    // Tab rows, the separator line, then a group: its switch or rows of
    // choice buttons and its slider.
    const float oneGroup = t * (kSubButtonHeight + m.itemSpacingY) + 1.0f + m.itemSpacingY +
                           a * (kSubButtonHeight + m.itemSpacingY) + m.frameHeight;
    // All groups side by side: one row of group children 40 + 3 spacings high.
    const float allGroups = std::max(m.frameHeight, 40.0f + 3.0f * m.itemSpacingY);
    return std::max(oneGroup, allGroups) + m.itemSpacingY + m.scrollbarSize;
}

float SubAudioBoxHeight(const SubPanelMetrics& m)
{
    // "Volume", the L/R/Mute/Stereo row and the slider; beside them the RDS
    // text (service name, PI line and the radiotext field).
    const float audio = m.textHeight + m.itemSpacingY + kSubButtonHeight + m.itemSpacingY + m.frameHeight;
    const float rds = 2.0f * (m.textHeight + m.itemSpacingY) + kRadiotextLines * m.textHeight;
    return 2.0f * m.windowPaddingY + std::max(audio, rds);
}

float SubDemodColumnHeight(const SubPanelMetrics& m, int32_t tabRows, int32_t agcRows)
{
    return kSMeterHeight + m.itemSpacingY + SubParameterAreaHeight(m, tabRows, agcRows) + m.itemSpacingY +
           SubAudioBoxHeight(m);
}

float SubPanelHeight(const SubPanelMetrics& m, int32_t ifRows, bool rdsSwitch, int32_t tabRows, int32_t agcRows)
{
    return std::max({kSubPanelMinHeight, SubIfColumnHeight(m, ifRows, rdsSwitch),
                     SubDemodColumnHeight(m, tabRows, agcRows)});
}

float SubDabChannelBoxHeight(const SubPanelMetrics& m, bool narrow)
{
    const float stated = 85.0f - m.itemSpacingY;
    if (!narrow)
        return stated;
    return std::max(stated, 4.0f * 16.0f + 3.0f * m.itemSpacingY + 2.0f * m.windowPaddingY + 2.0f);
}

float SubDabPanelHeight(const SubPanelMetrics& m, bool narrow)
{
    // Status buttons, the three value rows, the audio status buttons, the
    // audio mode line, "Mute" and the slider, one spacing apart.
    const float audio = 2.0f * m.windowPaddingY + 4.0f * m.frameHeight + 4.0f * m.textHeight + 7.0f * m.itemSpacingY;
    // The channel box and a spacing above the audio box, the area one
    // spacing lower than the panel.
    return std::max(kSubPanelMinHeight, SubDabChannelBoxHeight(m, narrow) + m.itemSpacingY + audio + m.itemSpacingY);
}

float SubDabPageWidth(const SubPanelMetrics& m, float panelWidth, float infoNeed, float infoLeast)
{
    const float stated = 460.0f + 6.0f * m.itemSpacingX;
    const float room = panelWidth - infoNeed - m.itemSpacingX;
    const float buttons = 60.0f + 2.0f * m.windowPaddingX;
    const float least = std::min(stated, kSubDabPageMinWidth);
    const float floor = std::clamp(panelWidth - m.itemSpacingX - infoLeast, std::min(buttons, least), least);
    return std::clamp(room, floor, stated);
}

float SubDabInfoWidth(const SubPanelMetrics& m, float panelWidth, float infoNeed, float infoLeast)
{
    return panelWidth - SubDabPageWidth(m, panelWidth, infoNeed, infoLeast) - m.itemSpacingX;
}

float SubDemodMinWidth(const SubPanelMetrics& m, float rdsTextWidth)
{
    const float smeter = kSubSMeterMinWidth + 50.0f + 4.0f * m.itemSpacingX;
    // The AGC choice buttons wrap two a row; the slider beneath them.
    const float agc = std::max(2.0f * 50.0f + m.itemSpacingX, 150.0f + 2.0f * m.itemSpacingX);
    float audio = 2.0f * m.windowPaddingX + 150.0f + 3.0f * m.itemSpacingX;
    if (rdsTextWidth > 0.0f)
        audio += m.itemSpacingX + rdsTextWidth;
    return std::max({smeter, agc, audio});
}

float SubDemodPreferredWidth(const SubPanelMetrics& m, float rdsTextWidth)
{
    return std::max(SubDemodMinWidth(m, rdsTextWidth), 4.0f * 50.0f + 3.0f * m.itemSpacingX);
}

float SubOptionalPartWidth(float width, float leastReadable)
{
    return width >= leastReadable ? width : 0.0f;
}

float SubMiddleWidth(float stated, float room, const SubPanelMetrics& m, float demodMin)
{
    const float fit = room - m.itemSpacingX - demodMin;
    return std::clamp(fit, std::min(stated, kSubMiddleMinWidth), stated);
}

SubAnalogSplit SubSplitAnalog(const SubPanelMetrics& m, const SubAnalogParts& p)
{
    const float sp = m.itemSpacingX;
    const float controls = SubDemodMinWidth(m, 0.0f);
    const float withText = p.rdsText > 0.0f ? SubDemodMinWidth(m, p.rdsText) : controls;
    // What the middle part would get beside a right column of that need.
    auto fit = [&](float need) { return p.room - p.fixed - sp - need; };
    const float least = p.least > 0.0f ? p.least : std::min(p.stated, kSubMiddleMinWidth);
    bool text = withText > controls;
    if (text && fit(withText) < least) {
        // The text keeps its place when it comes first, or when the middle
        // part would not show without it either; in both cases only if the
        // right column then holds it.
        const bool middleHiddenAnyway = p.least > 0.0f && fit(controls) < least;
        text = (p.textFirst || middleHiddenAnyway) && p.least > 0.0f && p.room - p.fixed >= withText;
    }
    SubAnalogSplit r;
    r.fixed = p.fixed;
    r.rdsText = text;
    r.demodNeed = text ? withText : controls;
    // The right column gets its preferred width while the middle part keeps
    // kSubMiddleMinWidth (its stated or least width when that is smaller or
    // larger); below, the middle part holds that width while the right
    // column narrows to its need, and only then narrows further.
    const float comfortable = std::min(p.stated, std::max(kSubMiddleMinWidth, p.least));
    float f = fit(SubDemodPreferredWidth(m, text ? p.rdsText : 0.0f));
    if (f < comfortable)
        f = std::min(comfortable, fit(r.demodNeed));
    if (p.least > 0.0f)
        r.middle = SubOptionalPartWidth(std::clamp(f, 0.0f, p.stated), p.least);
    else
        r.middle = std::clamp(f, least, p.stated);
    // A hidden middle part takes no spacing either.
    r.demod = p.room - p.fixed - (r.middle > 0.0f ? r.middle + sp : 0.0f);
    return r;
}

float SubFrameSplit::Overhead() const
{
    if (top < 0.0f || spectrumExtra < 0.0f || subExtra < 0.0f)
        return 65.0f;
    return top + spectrumExtra + subExtra + bottom;
}

void SubFrameSplit::Measure(float columnTop, float subTop, float subBottom, float cellPaddingY, float h,
                            float panelHeight, bool spectrumClamped)
{
    top = std::max(0.0f, columnTop);
    if (!spectrumClamped)
        spectrumExtra = std::max(0.0f, subTop - columnTop - h);
    subExtra = std::max(0.0f, subBottom - subTop - panelHeight);
    bottom = std::max(0.0f, cellPaddingY);
}
