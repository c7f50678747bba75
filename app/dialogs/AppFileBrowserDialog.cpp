/*
 * Draws the file and folder dialog as an ImGui modal, one frame per Show call: the navigation bar
 * and search, a column list of entries, the name input with suggestions and type choice, then the
 * action and Cancel buttons. Clicks and Enter only set flags (_validate, _cancelRequested,
 * _openExisting and the like), which Show handles after all rows are drawn. Confirming, closing
 * and opening message popups therefore all happen inside the dialog's popup in that same frame.
 * The two wrapper functions open the popup, call Show each frame and turn a confirmed selection
 * into a path for their caller.
 */
#include "app/dialogs/AppFileBrowserDialog.h"

#include <algorithm>
#include <cstring>

#include "app/style/AppGuiTooltip.h"
#include "app/testaids/AppStateDump.h"
#include "ui/ImGuiCompat.h"

// Shared by both wrappers; because Close keeps currentPath, the next dialog opens in the folder
// the last one was left in.
FileBrowserDialog fileBrowserDialog;
// Callers set this true to start the folder dialog, which AppGuiFolderDialog draws only while it
// stays true.
bool bAppGuiFolderDialogOpen = false;

namespace {

// These IDs double as the popups' titles; _Popups opens them and MessageModal draws them.
constexpr const char* kInvalidFileId = "Warning, invalid file!";
constexpr const char* kExistingFileId = "Warning, existing file!";
// Width of one list column; the list's content width is this times the column count, so many
// columns bring a horizontal scrollbar.
constexpr float kColumnWidth = 280.0f;
// Smallest dialog size: Show uses it as the lower size constraint and as a floor for the requested
// start size.
const ImVec2 kMinSize(500.0f, 300.0f);

// The open dialog's title: its items are named "<dialog title>/<what>" for
// the test aids.
std::string gDialogLabel;

// A centred modal with wrapped text and its buttons; returns the pressed
// button's index, -1 while none.
int MessageModal(const char* id, float width, const char* text, const char* b1, const char* b2 = nullptr)
{
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // Height 0 lets the modal fit its contents; only the width is fixed.
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    int pressed = -1;
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoResize)) {
        ImGui::PushTextWrapPos(width - ImGui::GetStyle().WindowPadding.x);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        const float bw = 75.0f;
        // The buttons are centred as a group: e.g. width 400 with one button puts it at x = (400 -
        // 75) / 2 = 162.5.
        const float total = b2 != nullptr ? 2 * bw + ImGui::GetStyle().ItemSpacing.x : bw;
        ImGui::SetCursorPosX((width - total) * 0.5f);
        if (ImGui::Button(b1, ImVec2(bw, 0)))
            pressed = 0;
        AppStateItem((std::string(id) + "/" + b1).c_str());
        if (b2 != nullptr) {
            ImGui::SameLine();
            if (ImGui::Button(b2, ImVec2(bw, 0)))
                pressed = 1;
            AppStateItem((std::string(id) + "/" + b2).c_str());
        }
        // Closing only on a press keeps the modal up across frames until the user answers.
        if (pressed >= 0)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    return pressed;
}

}  // namespace

bool FileBrowserDialog::Show(const std::string& label, int32_t mode, ImVec2 size, const std::string& validTypes)
{
    FileBrowserModel& m = model;
    m.mode = mode;
    closed = false;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The dialog may shrink to kMinSize and grow to the whole display; position and start size
    // apply only when the popup appears, so the user's moves and resizes stick.
    ImGui::SetNextWindowSizeConstraints(kMinSize, display);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::max(size.x, kMinSize.x), std::max(size.y, kMinSize.y)), ImGuiCond_Appearing);
    // When the popup is not open (never opened, or closed in an earlier frame), nothing is drawn
    // and false tells the wrapper the dialog has ended.
    if (!ImGui::BeginPopupModal(label.c_str(), nullptr, ImGuiWindowFlags_NoScrollbar))
        return false;
    gDialogLabel = label;

    // On the first frame after opening or after a close, Begin rebuilds the type list and reads
    // the current folder, falling back to the working folder if that folder is gone.
    if (_appearing) {
        if (!m.Begin(mode, validTypes, true))
            _Error();
        // With "*.*" the folder is read afresh every frame.
        _appearing = std::find(m.types.begin(), m.types.end(), kFileBrowserAllFiles) != m.types.end();
    }
    // Set by ReadFolder and Close; Refilter rebuilds the shown lists from the listing.
    if (m.filterDirty)
        m.Refilter();

    _NavBar();
    const float row = ImGui::GetFrameHeightWithSpacing();
    // Reserves about two and a half rows plus padding below the list for the input row and bottom
    // row drawn after it.
    _List(row * 2.5f + ImGui::GetStyle().WindowPadding.y);
    _InputRow();
    _BottomRow();

    // Cancel is handled after all rows are drawn; clearing the selection before closing makes the
    // return below false, which ends the dialog for the wrapper.
    if (_cancelRequested) {
        _cancelRequested = false;
        _validate = false;
        m.ClearSelection();
        _CloseDialog();
    }
    // A confirmation queued by a double click, Enter or the action button runs here, so its
    // outcome (a close or a popup flag) takes effect in this frame's _Popups.
    if (_validate) {
        _validate = false;
        _Confirm(_pendingName);
    }
    // Runs while the dialog's popup is still current, so the message modals nest above it.
    _Popups();
    // Copied before EndPopup; selectionChanged compares them with the selection as it stands after
    // this frame's confirm or cancel.
    const std::string prevName = m.previousName, prevPath = m.previousPath;
    ImGui::EndPopup();
    selectionChanged = m.selectedName != prevName || m.selectedPath != prevPath;
    // After a confirmed close both name and path are set and true is returned; after Cancel they
    // were cleared, so false is returned.
    return !(closed && (m.selectedName.empty() || m.selectedPath.empty()));
}

void FileBrowserDialog::_Confirm(const std::string& name)
{
    FileBrowserModel& m = model;
    // Accept closes at once; the other verdicts leave the dialog open and queue a popup for
    // _Popups, and for InvalidFolder and TooLong that popup shows the model's errorTitle and
    // errorMessage.
    switch (m.Confirm(name)) {
    case FileBrowserVerdict::Accept:
        _CloseDialog();
        break;
    case FileBrowserVerdict::AskReplace:
        _openExisting = true;
        break;
    case FileBrowserVerdict::InvalidFile:
        _openInvalidFile = true;
        break;
    case FileBrowserVerdict::InvalidFolder:
    case FileBrowserVerdict::TooLong:
        _Error();
        break;
    }
}

void FileBrowserDialog::_CloseDialog()
{
    // Close drops the listing and filters but keeps currentPath and the selected name and path,
    // which the wrapper reads after Show returns.
    model.Close();
    // Makes the next Show run Begin again.
    _appearing = true;
    _showSuggestions = false;
    closed = true;
    ImGui::CloseCurrentPopup();
}

void FileBrowserDialog::_NavBar()
{
    FileBrowserModel& m = model;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The search box gets a fixed width; the breadcrumb child takes the rest of the row.
    const float searchWidth = ImGui::CalcTextSize("Random").x + 140.0f;
    const float barWidth = ImGui::GetContentRegionAvail().x - searchWidth - style.ItemSpacing.x;
    ImGui::BeginChild("##NavigationWindow", ImVec2(barWidth, ImGui::GetFrameHeightWithSpacing()), false,
                      ImGuiWindowFlags_NoScrollbar);
    // A value of navList.size() means no navigation this frame.
    std::size_t goTo = m.navList.size();
    const float limit = ImGui::GetContentRegionAvail().x - 3 * style.WindowPadding.x;
    const float moreWidth = ImGui::CalcTextSize(">>").x + 2 * style.FramePadding.x;
    float used = 0.0f;
    for (std::size_t i = 0; i < m.navList.size(); ++i) {
        const float w = ImGui::CalcTextSize(m.navList[i].c_str()).x + 2 * style.FramePadding.x;
        // From the second segment on, once this button plus a ">>" would pass the limit, the
        // remaining segments (this one included) go into a ">>" popup list and the loop stops; the
        // first segment is always drawn as a button.
        if (i > 0 && used + w + moreWidth >= limit) {
            if (ImGui::Button(">>"))
                ImGui::OpenPopup("##NavBarDropboxPopup");
            if (ImGui::BeginPopup("##NavBarDropboxPopup")) {
                if (ImGui::BeginListBox("##NavBarDropBox",
                                        ImVec2(0, ImGui::GetTextLineHeightWithSpacing() * 5))) {
                    for (std::size_t k = i; k < m.navList.size(); ++k) {
                        ImGui::PushID(static_cast<int>(k));
                        if (ImGui::Selectable(m.navList[k].c_str(), false)) {
                            goTo = k;
                            ImGui::CloseCurrentPopup();
                        }
                        ImGui::PopID();
                    }
                    ImGui::EndListBox();
                }
                ImGui::EndPopup();
            }
            break;
        }
        ImGui::PushID(static_cast<int>(i));
        // The last segment is the folder shown, so clicking it does nothing.
        if (ImGui::Button(m.navList[i].c_str()) && i + 1 < m.navList.size())
            goTo = i;
        ImGui::PopID();
        used += w + style.ItemSpacing.x;
        if (i + 1 < m.navList.size()) {
            ImGui::SameLine();
            // The arrows are only separators; each gets its own ID scope so the repeated "##Right"
            // label stays unique.
            ImGui::PushID(static_cast<int>(i + 1000));
            ImGui::ArrowButton("##Right", ImGuiDir_Right);
            ImGui::PopID();
            ImGui::SameLine();
            used += ImGui::GetFrameHeight() + style.ItemSpacing.x;
        }
    }
    ImGui::EndChild();
    // Navigation waits until after the loop because NavigateTo replaces navList, whose strings the
    // buttons above were drawn from.
    if (goTo < m.navList.size() && !m.NavigateTo(goTo))
        _Error();

    ImGui::SameLine();
    ImGui::BeginChild("##SearchWindow", ImVec2(searchWidth, ImGui::GetFrameHeightWithSpacing()), false,
                      ImGuiWindowFlags_NoScrollbar);
    ImGui::SetNextItemWidth(searchWidth - ImGui::CalcTextSize("(?)").x - 2 * style.ItemSpacing.x);
    // Refiltered only when the filter text changed.
    if (m.search.Draw("##SearchBar"))
        m.Refilter();
    // While the search box is active the list selection is dropped, since the index would point
    // into lists that are about to change.
    if (ImGui::IsItemActive())
        m.selectedIndex = -1;
    ImGui::SameLine();
    AppGuiHelpMarker("Filter (inc, -exc)");
    ImGui::EndChild();
}

void FileBrowserDialog::_List(float bottomReserve)
{
    FileBrowserModel& m = model;
    // Space left after the rows drawn below; a window too short for any of it skips the list this
    // frame.
    const float height = ImGui::GetContentRegionAvail().y - bottomReserve;
    if (height <= 0.0f)
        return;
    std::vector<int32_t> shown;  // indexes into the shown lists, hidden ones left out
    const int32_t nf = static_cast<int32_t>(m.shownFolders.size());
    // Indexes run over folders first, then files: with 3 shown folders, index 3 is the first shown
    // file. Hidden entries keep their index, so selectedIndex is the same whether or not they are
    // shown.
    for (int32_t i = 0; i < nf + static_cast<int32_t>(m.shownFiles.size()); ++i) {
        const FileBrowserEntry* e = m.ShownEntry(i);
        if (e != nullptr && (m.showHidden || !e->hidden))
            shown.push_back(i);
    }
    const float rowHeight = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    // The layout counts only the entries that will be drawn.
    const FileBrowserColumns cols =
        FileBrowserLayout(static_cast<int32_t>(shown.size()), height - 2 * ImGui::GetStyle().WindowPadding.y, rowHeight);
    const float contentWidth = cols.columns * kColumnWidth;
    ImGui::SetNextWindowContentSize(ImVec2(contentWidth, 0));
    ImGui::BeginChild("##ScrollingRegion", ImVec2(0, height), true, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::Columns(cols.columns, nullptr, false);
    bool changed = false;  // a folder was opened: the entries below are gone
    for (std::size_t k = 0; k < shown.size() && !changed; ++k) {
        const int32_t i = shown[k];
        const FileBrowserEntry* e = m.ShownEntry(i);
        // Folders come first, so any index below the folder count is a folder.
        const bool isFolder = i < nf;
        if (!isFolder)
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_CheckMark));
        ImGui::PushID(i);
        if (ImGui::Selectable(e->name.c_str(), m.selectedIndex == i, ImGuiSelectableFlags_AllowDoubleClick)) {
            m.selectedIndex = i;
            m.selectedIsFolder = isFolder;
            const bool twice = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
            if (isFolder) {
                // In folder mode a single click on a folder fills the name field.
                if (m.mode == FILEBROWSER_FOLDER)
                    std::snprintf(m.inputText, sizeof m.inputText, "%s", e->name.c_str());
                if (twice) {
                    // Copied because OpenFolder replaces the listing that e->name lives in.
                    const std::string name = e->name;
                    changed = true;
                    if (!m.OpenFolder(name))
                        _Error();
                }
            } else {
                std::snprintf(m.inputText, sizeof m.inputText, "%s", e->name.c_str());
                if (twice) {
                    // A double click on a file queues it for confirmation after the frame's rows
                    // are drawn.
                    _pendingName = e->name;
                    _validate = true;
                }
            }
        }
        ImGui::PopID();
        if (!isFolder)
            ImGui::PopStyleColor();
        // Moves to the next column after each itemsPerColumn drawn entries: with 10 per column,
        // after the 10th, 20th and so on.
        if ((static_cast<int32_t>(k) + 1) % cols.itemsPerColumn == 0)
            ImGui::NextColumn();
    }
    ImGui::Columns(1);
    ImGui::EndChild();
}

void FileBrowserDialog::_InputRow()
{
    FileBrowserModel& m = model;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(m.mode == FILEBROWSER_SAVE ? "Save As:" : "Open:");
    ImGui::SameLine();
    // Sized to fit the combo's longest fixed label plus its arrow; in folder mode there is no
    // combo and the input takes the whole width.
    const float typeWidth = ImGui::CalcTextSize("All Valid Files").x + ImGui::GetFrameHeight() +
                            2 * ImGui::GetStyle().FramePadding.x + 10.0f;
    float width = ImGui::GetContentRegionAvail().x;
    if (m.mode != FILEBROWSER_FOLDER)
        width -= typeWidth + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetNextItemWidth(width);
    const bool enter = ImGui::InputTextWithHint("##FileNameInput", "Type a name...", m.inputText, sizeof m.inputText,
                                                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    AppStateItemIn(gDialogLabel.c_str(), "Name");
    // Kept so the suggestion window can sit right under the input.
    const ImVec2 inputPos = ImGui::GetItemRectMin();
    const ImVec2 inputSize = ImGui::GetItemRectSize();
    // Typing in or focusing the field drops the list selection and lists the names that contain
    // the text, ignoring case: folders in folder mode, otherwise files.
    if (ImGui::IsItemEdited() || ImGui::IsItemActivated()) {
        m.selectedIndex = -1;
        m.RebuildSuggestions(m.inputText);
        _showSuggestions = !m.suggestions.empty() && m.inputText[0] != '\0';
    }
    const bool inputActive = ImGui::IsItemActive();
    // Enter first tries the text as a folder to go to, either absolute or relative to the one
    // shown; only when that fails is it queued as a name to confirm.
    if (enter && m.inputText[0] != '\0') {
        if (!m.EnterTypedFolder(m.inputText)) {
            _pendingName = m.inputText;
            _validate = true;
        }
        _showSuggestions = false;
    }
    if (m.mode != FILEBROWSER_FOLDER) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(typeWidth);
        // The all-files type is shown as "All Files (*.*)"; other types appear as written.
        auto label = [](const std::string& t) { return t == kFileBrowserAllFiles ? std::string("All Files (*.*)") : t; };
        // With no types given, the combo shows an empty label.
        const std::string current = m.types.empty() ? std::string() : label(m.types[static_cast<std::size_t>(m.typeIndex)]);
        if (ImGui::BeginCombo("##FileTypes", current.c_str())) {
            for (std::size_t i = 0; i < m.types.size(); ++i)
                if (ImGui::Selectable(label(m.types[i]).c_str(), static_cast<int32_t>(i) == m.typeIndex))
                    m.ChooseType(static_cast<int32_t>(i));
            ImGui::EndCombo();
        }
    }
    if (_showSuggestions) {
        // One row more than the suggestions, at most 8: 3 suggestions give a 4-row window, and 20
        // give 8 rows with a scroll.
        const int rows = std::min<int>(static_cast<int>(m.suggestions.size()) + 1, 8);
        ImGui::SetNextWindowPos(ImVec2(inputPos.x, inputPos.y + inputSize.y));
        ImGui::SetNextWindowSize(ImVec2(inputSize.x, ImGui::GetTextLineHeightWithSpacing() * rows + 8));
        // Drawn as its own borderless window placed under the input, outside the dialog's layout.
        ImGui::Begin("##InputBarComboBox", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_Tooltip);
        bool listFocused = ImGui::IsWindowFocused();
        if (ImGui::BeginListBox("##InputBarComboBoxList", ImVec2(-1, -1))) {
            for (const std::string* s : m.suggestions) {
                if (ImGui::Selectable(s->c_str(), false)) {
                    // Longer names are refused with an error instead of being copied into the
                    // field.
                    if (s->size() <= 256) {
                        std::snprintf(m.inputText, sizeof m.inputText, "%s", s->c_str());
                        _showSuggestions = false;
                    } else {
                        m.errorTitle = "Error!";
                        m.errorMessage = "Selected File Name is longer than 256 characters.";
                        _Error();
                    }
                }
            }
            listFocused = listFocused || ImGui::IsItemFocused();
            ImGui::EndListBox();
        }
        ImGui::End();
        // Hidden once neither the input nor the list has focus; while the left button is down it
        // stays, so a click that takes focus off the input can still land on an entry.
        if (!inputActive && !listFocused && !ImGui::IsMouseDown(ImGuiMouseButton_Left))
            _showSuggestions = false;
    }
}

void FileBrowserDialog::_BottomRow()
{
    FileBrowserModel& m = model;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Same width as the type combo above; the two buttons share it, so they line up under the
    // combo.
    const float typeWidth = ImGui::CalcTextSize("All Valid Files").x + ImGui::GetFrameHeight() + 2 * style.FramePadding.x + 10.0f;
    const float buttonWidth = typeWidth / 2 - style.ItemSpacing.x / 2;
    const char* checkLabel = "Show Hidden Files and Folders";
    const float room = ImGui::GetContentRegionAvail().x - 2 * buttonWidth - 2 * style.ItemSpacing.x;
    // The full checkbox label is used when it fits beside the buttons; otherwise a bare box with
    // the label as a help marker.
    if (ImGui::CalcTextSize(checkLabel).x + ImGui::GetFrameHeight() + style.ItemInnerSpacing.x < room) {
        ImGui::Checkbox(checkLabel, &m.showHidden);
    } else {
        ImGui::Checkbox("##showHiddenFiles", &m.showHidden);
        ImGui::SameLine();
        AppGuiHelpMarker(checkLabel);
    }
    // Puts the two buttons flush with the right edge of the content region.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 2 * buttonWidth - style.ItemSpacing.x);
    const FileBrowserEntry* sel = m.ShownEntry(m.selectedIndex);
    const bool folderSelected = sel != nullptr && m.selectedIsFolder;
    // Save mode reads "Open" while a folder is selected, because pressing the button then enters
    // that folder.
    const char* action = m.mode == FILEBROWSER_FOLDER ? "Select"
                         : m.mode == FILEBROWSER_SAVE && !folderSelected ? "Save"
                                                                         : "Open";
    const bool actionPressed = ImGui::Button(action, ImVec2(buttonWidth, 0));
    AppStateItemIn(gDialogLabel.c_str(), action);
    if (actionPressed) {
        // Outside folder mode a selected folder is entered; otherwise the typed name, if any, is
        // queued for confirmation.
        if (m.mode != FILEBROWSER_FOLDER && folderSelected) {
            if (!m.OpenFolder(sel->name))
                _Error();
        } else if (m.inputText[0] != '\0') {
            _pendingName = m.inputText;
            _validate = true;
        }
    }
    ImGui::SameLine();
    // Cancel is only flagged here; Show handles it after the frame's rows.
    if (ImGui::Button("Cancel", ImVec2(buttonWidth, 0)))
        _cancelRequested = true;
    AppStateItemIn(gDialogLabel.c_str(), "Cancel");
}

void FileBrowserDialog::_Popups()
{
    FileBrowserModel& m = model;
    // Flags raised during this frame become OpenPopup calls here, from within the dialog's popup,
    // so the modals nest on top of it.
    if (_openInvalidFile) {
        ImGui::OpenPopup(kInvalidFileId);
        _openInvalidFile = false;
    }
    if (_openExisting) {
        ImGui::OpenPopup(kExistingFileId);
        _openExisting = false;
    }
    if (_showError) {
        ImGui::OpenPopup(m.errorTitle.c_str());
        _showError = false;
    }
    MessageModal(kInvalidFileId, 425.0f,
                 "Selected file either doesn't exist or is not supported.\n\nMake sure the file you are trying to "
                 "open exists and the name matches including the extension.\n\n",
                 "Ok");
    const int answer =
        MessageModal(kExistingFileId, 400.0f, "This file already exists, do you want to replace it?\n\n", "Yes", "No");
    // Yes takes the path Confirm kept back and closes; No clears the selection and leaves the
    // dialog open.
    if (answer == 0) {
        m.AcceptReplace();
        _CloseDialog();
    } else if (answer == 1) {
        m.ClearSelection();
    }
    // The error modal is titled by the model's current errorTitle, the same string _showError
    // opened; with no title there is no modal.
    if (!m.errorTitle.empty())
        MessageModal(m.errorTitle.c_str(), 400.0f, m.errorMessage.c_str(), "Ok");
}

const char* AppGuiFileDialog(bool* open, const char* extension, bool save)
{
    // Holds the returned path; the next confirmed call of this function overwrites it.
    static char result[512];
    if (open == nullptr || !*open)
        return nullptr;
    const char* label = save ? "Save File" : "Open File";
    // The popup is opened once, and Show then draws it each frame while *open holds.
    if (!ImGui::IsPopupOpen(label))
        ImGui::OpenPopup(label);
    FileBrowserDialog& d = fileBrowserDialog;
    // 700 x 310 is the size on appearing; Show raises it to at least kMinSize.
    const bool alive = d.Show(label, save ? FILEBROWSER_SAVE : FILEBROWSER_OPEN, ImVec2(700, 310),
                              extension != nullptr ? extension : "");
    // Reached when the user cancelled or the popup is no longer open.
    if (!alive) {
        *open = false;
        return nullptr;
    }
    // While the dialog is still open, or closed without a full selection, there is nothing to
    // return yet.
    if (!d.closed || d.model.selectedName.empty() || d.model.selectedPath.empty())
        return nullptr;
    std::string path = d.model.selectedPath;
    // Adds the caller's extension unless the name already ends in it: "take" with ".wav" gives
    // "take.wav".
    if (save)
        path = FileBrowserSaveName(path, extension != nullptr ? extension : "");
    *open = false;
    // A path that cannot fit with its terminator gives null, and the dialog counts as ended all
    // the same.
    if (path.size() >= sizeof result)
        return nullptr;
    std::snprintf(result, sizeof result, "%s", path.c_str());
    return result;
}

const char* AppGuiFolderDialog(const char* startFolder)
{
    static char result[512];
    if (!bAppGuiFolderDialogOpen)
        return nullptr;
    const char* label = "Open Folder";
    if (!ImGui::IsPopupOpen(label))
        ImGui::OpenPopup(label);
    FileBrowserDialog& d = fileBrowserDialog;
    // The start folder only presets the selected path; the dialog opens
    // where the previous one was left.
    if (startFolder != nullptr && !d.closed && d.model.selectedPath.empty())
        d.model.selectedPath = startFolder;
    // The types text has no effect in folder mode, because Begin clears the type list there.
    const bool alive = d.Show(label, FILEBROWSER_FOLDER, ImVec2(700, 310), ".");
    if (!alive) {
        bAppGuiFolderDialogOpen = false;
        return nullptr;
    }
    // Folder paths come from Confirm with a trailing '/'.
    if (!d.closed || d.model.selectedPath.empty())
        return nullptr;
    bAppGuiFolderDialogOpen = false;
    std::snprintf(result, sizeof result, "%s", d.model.selectedPath.c_str());
    return result;
}
