/*
 * LockListDlg shows a table with a tick box and a name per viewport and, on OK, turns the ticks
 * into lock-group changes through LockGrouping::planFor. LockListDialog wraps it in a modal
 * window. show() orders the documents with LockGrouping::rowOrder so that the active one is first.
 * When the plan is applied, rows whose getComponent() gives null are skipped.
 */
#include "LockListDialog.h"

#include "LockGrouping.h"
#include "MyViewport.h"

namespace
{
const juce::Colour lineColour(240, 240, 240);

// The id of a viewport's lock group when it has more than one member, otherwise 0.
int groupOf(const MyViewport& viewport)
{
    const ScrollLockHandler* group = viewport.getLockGroup();
    return group != nullptr && group->clientCount() > 1 ? group->getId() : 0;
}

class LockToggle : public juce::ToggleButton
{
public:
    int row = 0;
};
} // namespace

LockListDlg::LockListDlg(int titleBar, std::vector<MyViewport*> rows)
    : titleBarHeight(titleBar), table("Locked Views", this)
{
    for (auto* viewport : rows)
    {
        viewports.emplace_back(viewport);
        // A row starts ticked when its viewport is already in a group of two or more.
        ticked.push_back(viewport != nullptr && groupOf(*viewport) != 0);
    }
    auto& header = table.getHeader();
    header.addColumn("Locked", 1, 70, 70, 70, juce::TableHeaderComponent::notResizable);
    header.addColumn("Filename", 2, 688, 200);
    table.setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    table.setOutlineThickness(1);
    checkAll.setColour(juce::ToggleButton::textColourId, juce::Colours::black);
    checkAll.setColour(juce::ToggleButton::tickColourId, juce::Colours::black);
    // Check All copies its own state to every row and rebuilds the cells so that the tick boxes
    // show it.
    checkAll.onClick = [this]
    {
        std::fill(ticked.begin(), ticked.end(), checkAll.getToggleState());
        table.updateContent();
        table.repaint();
    };
    okButton.onClick = [this] { applyAndClose(); };
    cancelButton.onClick = [this] { close(); };
    addAndMakeVisible(checkAll);
    addAndMakeVisible(table);
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
    setSize(800, 600);
}

juce::String LockListDlg::rowName(const MyViewport& viewport)
{
    const ImageView* view = viewport.getImageView();
    if (view == nullptr)
        return viewport.getName();
    juce::String name = view->getFilePath();
    // Modes 0 and 7, 1 and 8, and 2 and 9 append a channel suffix; any other mode shows the path
    // alone.
    switch (view->getDisplayMode())
    {
    case 0:
    case 7:
        return name + ":Red";
    case 1:
    case 8:
        return name + ":Green";
    case 2:
    case 9:
        return name + ":Blue";
    default:
        return name;
    }
}

void LockListDlg::paintRowBackground(juce::Graphics& g, int, int width, int height, bool selected)
{
    g.fillAll(juce::Colours::white);
    g.setColour(lineColour);
    g.fillRect(0, height - 1, width, 1);
    if (selected)
    {
        g.setColour(juce::Colours::black);
        g.drawRect(0, 0, width, height, 1);
    }
}

void LockListDlg::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    g.setColour(lineColour);
    g.fillRect(width - 1, 0, 1, height);
    if (column != 2 || row < 0 || row >= getNumRows() ||
        viewports[static_cast<size_t>(row)] == nullptr)
        return;
    g.setColour(juce::Colours::black);
    g.drawText(rowName(*viewports[static_cast<size_t>(row)]), 4, 0, width - 8, height,
               juce::Justification::centredLeft, true);
}

juce::Component* LockListDlg::refreshComponentForCell(int row, int column, bool,
                                                      juce::Component* existing)
{
    // Only column 1 has a component; the table expects this method to delete any component it does
    // not return.
    if (column != 1)
    {
        delete existing;
        return nullptr;
    }
    auto* toggle = dynamic_cast<LockToggle*>(existing);
    if (toggle == nullptr)
    {
        delete existing;
        toggle = new LockToggle();
        toggle->setColour(juce::ToggleButton::tickColourId, juce::Colours::black);
        toggle->setColour(juce::ToggleButton::tickDisabledColourId, juce::Colours::darkgrey);
        // The toggle reads its row at click time, because the table reuses cell components and row
        // is reassigned on each refresh.
        toggle->onClick = [this, toggle]
        {
            if (toggle->row >= 0 && toggle->row < getNumRows())
                ticked[static_cast<size_t>(toggle->row)] = toggle->getToggleState();
        };
    }
    toggle->row = row;
    toggle->setTitle("Locked " + juce::String(row + 1));
    // dontSendNotification keeps a refresh from firing onClick and rewriting ticked.
    toggle->setToggleState(row >= 0 && row < getNumRows() && ticked[static_cast<size_t>(row)],
                           juce::dontSendNotification);
    return toggle;
}

void LockListDlg::resized()
{
    const int w = getWidth(), h = getHeight(), t = titleBarHeight;
    checkAll.setBounds(16, 16, 80, 24);
    table.setBounds(16, 40, w - 32, h - t - 88);
    // The Filename column takes the width left after the 70-pixel Locked column and the margins,
    // never less than 200.
    table.getHeader().setColumnWidth(2, std::max(200, w - 112));
    okButton.setBounds(16, h - t - 40, 60, 24);
    cancelButton.setBounds(w - 76, h - t - 40, 60, 24);
}

void LockListDlg::applyAndClose()
{
    // Groups are read again at OK time, so the plan works from their current state rather than
    // from the state when the dialog opened.
    std::vector<int> groups;
    for (const auto& viewport : viewports)
        groups.push_back(viewport != nullptr ? groupOf(*viewport) : 0);
    const LockGrouping::Plan plan = LockGrouping::planFor(groups, ticked);
    for (const int row : plan.leaving)
        if (auto* viewport = viewports[static_cast<size_t>(row)].getComponent())
            viewport->leaveLockGroup();
    if (plan.leader >= 0)
        if (auto* leader = viewports[static_cast<size_t>(plan.leader)].getComponent())
            for (const int row : plan.joining)
                if (auto* viewport = viewports[static_cast<size_t>(row)].getComponent())
                    leader->joinLockGroup(*viewport);
    close();
}

void LockListDlg::close()
{
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState(0);
}

LockListDialog::LockListDialog(std::vector<MyViewport*> rows)
    : juce::DialogWindow("Set Locked Views", juce::Colours::white, true, true)
{
    setUsingNativeTitleBar(true);
    setTitleBarButtonsRequired(closeButton, false);
    setResizable(true, true);
    setContentOwned(new LockListDlg(getTitleBarHeight(), std::move(rows)), false);
    setSize(800, 600);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto area =
        display != nullptr ? display->totalArea : juce::Rectangle<int>(0, 0, 800, 600);
    // With no primary display, the centre of an 800 x 600 area is used, which puts the window at
    // (250, 200).
    setTopLeftPosition(area.getCentre() - juce::Point<int>(150, 100));
}

void LockListDialog::closeButtonPressed()
{
    exitModalState(0);
}

void LockListDialog::show(MyViewport* active, const std::vector<MyViewport*>& documents)
{
    // Nothing opens unless the active viewport is among the documents; its index chooses the first
    // row.
    const auto at = std::find(documents.begin(), documents.end(), active);
    if (at == documents.end())
        return;
    std::vector<int> groups;
    for (auto* viewport : documents)
        groups.push_back(groupOf(*viewport));
    std::vector<MyViewport*> rows;
    for (const int index : LockGrouping::rowOrder(groups, static_cast<int>(at - documents.begin())))
        rows.push_back(documents[static_cast<size_t>(index)]);
    // enterModalState is told to delete the window when it is dismissed, so the window owns itself
    // after this call.
    auto* dialog = new LockListDialog(std::move(rows));
    dialog->setVisible(true);
    dialog->enterModalState(true, nullptr, true);
}
