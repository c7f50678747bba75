// Heights and rows of the sub-channel control panel, worked out from the
// style without drawing: the height the panel needs so that the IF column
// (title, its row buttons, "RDS" and "M-List"), the S-meter row, the
// parameter area and the audio group all fit without overlapping or being
// clipped, and how the parameter group tabs wrap onto rows when the column
// is too narrow for all four. The panel (AppGuiSubPanels.cpp) draws with
// these numbers and the window frame gives the spectrum what is left.
#pragma once

#include <cstdint>
#include <vector>

// The style values the panel's layout depends on (ImGuiStyle and the
// current font), in pixels.
struct SubPanelMetrics {
    float itemSpacingX = 5.0f, itemSpacingY = 3.0f;
    float windowPaddingX = 4.0f, windowPaddingY = 4.0f;  // bordered child windows
    float framePaddingX = 3.0f;
    float textHeight = 13.0f;     // font size
    float frameHeight = 19.0f;    // font size + 2 x frame padding
    float scrollbarSize = 14.0f;
};

// The panel never gets less than this (the window frame's own rule).
constexpr float kSubPanelMinHeight = 225.0f;
// Height of the panel's buttons (IF rows, switches, tabs, audio buttons).
constexpr float kSubButtonHeight = 20.0f;
// Vertical cell padding of the IF-row table: the rows sit 2 pixels apart.
constexpr float kSubIfRowPadding = 1.0f;

// Where the IF column's bottom switches sit, counted from the top of the
// column, for a column of the given height: "M-List" 2 spacings + 20 above
// the bottom, "RDS" 3 spacings + 40 above it.
float SubMListTop(const SubPanelMetrics& m, float columnHeight);
float SubRdsTop(const SubPanelMetrics& m, float columnHeight);
// Height the IF column needs: its title and rows above the switches
// (always "M-List", and "RDS" when offered) with one spacing between them.
float SubIfColumnHeight(const SubPanelMetrics& m, int32_t rows, bool rdsSwitch);

// Which tab row each of the n parameter tabs goes on: tabs follow the arrow
// button (arrowWidth) on the first row; a tab that would end beyond avail
// starts a new row at the same x as the first tab. The first tab of a row
// always stays on it, however narrow the column.
std::vector<int32_t> SubTabRows(const float* widths, int32_t n, float arrowWidth, float spacingX, float avail);
// Width of a tab: the stated width, widened to its label's width plus the
// frame padding when the label is longer.
float SubTabWidth(float stated, float labelWidth, float framePaddingX);

// The AGC group's four 50-pixel choice buttons in a column avail wide: as
// many a row as fit, spread evenly over the rows (4, 2 or 1 a row), so
// that no button is cut at the column's edge.
int32_t SubAgcButtonsPerRow(const SubPanelMetrics& m, float avail);
int32_t SubAgcButtonRows(const SubPanelMetrics& m, float avail);

// Height of the parameter area: enough for the one-group view (tab rows,
// the separator line, a group's button rows and slider) and for the
// all-groups row, each with room for the horizontal scroll bar. agcRows:
// the AGC choice buttons' rows; the area keeps that height whichever group
// is shown, so the panel does not jump when the tab changes.
float SubParameterAreaHeight(const SubPanelMetrics& m, int32_t tabRows, int32_t agcRows = 1);
// Height of the bordered audio box: "Volume", the L/R/Mute/Stereo row and
// the volume slider.
float SubAudioBoxHeight(const SubPanelMetrics& m);
// Height the column right of the plot needs: S-meter (65), parameter area
// and audio box, one spacing apart.
float SubDemodColumnHeight(const SubPanelMetrics& m, int32_t tabRows, int32_t agcRows = 1);

// Height of the analog panel: the larger need, at least kSubPanelMinHeight.
float SubPanelHeight(const SubPanelMetrics& m, int32_t ifRows, bool rdsSwitch, int32_t tabRows,
                     int32_t agcRows = 1);

// Height of the DAB panel: the information area's channel box (85 less a
// spacing) above the bordered audio box (status buttons, SNR, frequency
// error and FIB rows, audio status and mode line, "Mute", the volume
// slider), at least kSubPanelMinHeight. narrow: the information area shows
// its narrow form, whose channel box is taller (SubDabChannelBoxHeight).
float SubDabPanelHeight(const SubPanelMetrics& m, bool narrow = false);
// Height of the DAB channel box: 85 less a spacing; in the information
// area's narrow form at least its four lines in the 16-pixel font (the two
// labels, "CH:" and the frequency below it), their spacings, the padding
// and the borders.
float SubDabChannelBoxHeight(const SubPanelMetrics& m, bool narrow);
// The DAB panel's information area: the width it needs at least (the value
// rows end 200 pixels from the audio box's left edge; the caller measures
// its labels, which may need more: infoNeed), the width of the page child
// beside it (its stated 460 + 6 spacings, given up down to
// kSubDabPageMinWidth so that the area gets what it needs) and the width the
// area gets. Narrower than infoNeed, it scrolls sideways above its scroll
// bar and the panel grows by the bar's height.
// The same rule as the analog panel's holds in a narrow window: the area's
// controls ("Mute" and the volume slider, infoLeast with the box's padding
// and borders) stay whole, so below kSubDabPageMinWidth the page child gives
// up more width (its page shows less), down to its column of page buttons
// (60 pixels and its padding); only the value rows and labels then scroll.
constexpr float kSubDabPageMinWidth = 300.0f;
float SubDabPageWidth(const SubPanelMetrics& m, float panelWidth, float infoNeed, float infoLeast);
float SubDabInfoWidth(const SubPanelMetrics& m, float panelWidth, float infoNeed, float infoLeast);

// Widths. Left to right the analog panel holds the IF column, a middle part
// (the averaging column and the sub-spectrum plot, the RDS constellation or
// the memory table) and the S-meter/parameter/audio column with the rest of
// the width.
//
// The rule for a narrow window: every control keeps its whole width and
// stays in view; what gives way are the parts that only show something,
// each down to the least width at which it can still be read and hidden
// below it, never drawn cut or over its neighbours. They give way in this
// order: the RDS constellation (the RDS text beside the audio group keeps
// its place before it), then the RDS text (before the plot or the memory
// table), then the sub-spectrum plot (readable while its bandwidth label
// fits). The memory table is a list of controls that scrolls by itself: it
// narrows down to kSubMiddleMinWidth and is not hidden.
// The column right of the middle part prefers the four AGC choice buttons
// in one row and gets that width first, while the middle part keeps
// kSubMiddleMinWidth; narrower, the AGC buttons and the group tabs wrap onto
// more rows, down to the column's need: the S-meter's least width beside
// its buttons, the AGC slider and the audio box. Only a window too narrow
// even for the IF column, the averaging column and that need makes the
// column scroll sideways.

// The S-meter is drawn only this wide or wider.
constexpr float kSubSMeterMinWidth = 90.0f;
// The memory table never shrinks below this (nor above its stated width).
constexpr float kSubMiddleMinWidth = 100.0f;

// The RDS constellation is an optional part: narrower than this its title
// and labels run into each other and into the column beside it, so it is
// not drawn and the column right of it takes its width.
constexpr float kSubRdsConstellationMinWidth = 150.0f;
// An optional part's width: as given, or 0 (hidden) below its least
// readable width.
float SubOptionalPartWidth(float width, float leastReadable);

// Width the column right of the middle part needs: the S-meter beside its
// 50-pixel buttons, two AGC choice buttons or the AGC slider, and the
// bordered audio box (the audio group, and beside it in WFM the RDS text,
// whose widest line is rdsTextWidth; 0 when no RDS text is shown).
float SubDemodMinWidth(const SubPanelMetrics& m, float rdsTextWidth);
// The width it prefers: at least the four AGC choice buttons in one row.
float SubDemodPreferredWidth(const SubPanelMetrics& m, float rdsTextWidth);
// Width of a middle part that is never hidden: stated, or stated less what
// the right column lacks when room (the width for that piece, the spacing
// after it and the right column) is short, never below
// min(stated, kSubMiddleMinWidth).
float SubMiddleWidth(float stated, float room, const SubPanelMetrics& m, float demodMin);

// The analog panel's parts right of the IF column, as the rule above
// shares them out.
struct SubAnalogParts {
    float room = 0.0f;     // right of the IF column and its spacing
    float fixed = 0.0f;    // the averaging column and its spacing (0 when the middle is not the plot)
    float stated = 0.0f;   // the middle part's stated width
    float least = 0.0f;    // hidden below this; 0: never hidden (the memory table)
    bool textFirst = false;  // the RDS text keeps its place before the middle part (the constellation)
    float rdsText = 0.0f;  // width of the RDS text beside the audio group, 0 when there is none
};
struct SubAnalogSplit {
    float fixed = 0.0f;      // as given
    float middle = 0.0f;     // the middle part's width, 0 when hidden
    float demod = 0.0f;      // the column right of it
    float demodNeed = 0.0f;  // what that column needs; it scrolls sideways when narrower
    bool rdsText = false;    // the RDS text is drawn beside the audio group
};
SubAnalogSplit SubSplitAnalog(const SubPanelMetrics& m, const SubAnalogParts& p);

// The window frame's vertical split: the spectrum view gets
// H = content height - panel height - overhead, where the overhead is
// everything else the frame stacks above and below them (title bar and
// padding, the spectrum's own spacing and border, the sub-channel tab bar
// and mode row, cell padding). It is measured on each drawn frame, so the
// panel ends at the window's content bottom whatever the style; before the
// first measurement the frame's stated 65 pixels hold.
struct SubFrameSplit {
    float top = -1.0f;             // title bar, padding, cell padding above the spectrum
    float spectrumExtra = -1.0f;   // spectrum + waterfall height beyond H
    float subExtra = -1.0f;        // tab bar, mode row and spacings above the panel
    float bottom = 0.0f;           // cell padding below the panel

    float Overhead() const;
    float SpectrumHeight(float contentHeight, float panelHeight) const { return contentHeight - panelHeight - Overhead(); }
    // One frame's positions (window-relative y): the column's top, where the
    // sub-channel view started and ended. spectrumClamped: the spectrum
    // was drawn taller than H asked (its minimum heights), so its extra is
    // not taken from this frame.
    void Measure(float columnTop, float subTop, float subBottom, float cellPaddingY, float h, float panelHeight,
                 bool spectrumClamped);
};
