// The settings menu: its 25 lines, the commands that browse and edit the tree, and the tree's
// ownership across device changes and the run's end.
#include "C8MenuUI.h"

#include <new>

#include "C3World.h"
#include "C7TexturePanel.h"
#include "CParameter.h"
#include "Log.h"

namespace {

constexpr float kLineX = -0.9f;
constexpr float kFirstLineY = 0.1f;
constexpr float kLineStep = 0.035f;
constexpr float kCharSize = 0.025f;

// Runs the callback of the item that opened a level, as that level is left.
void Leave(MenuNode* parent) {
    MenuItem* item = parent->GetCurrentItem();
    if (item && item->row->callback) item->row->callback(parent, item, 0, 1);
}

}  // namespace

C8MenuUI::C8MenuUI() {
    SetName("C8MenuUI");
    currentNode = CreateSettingsTree();
}

int C8MenuUI::InitDeviceObjects() {
    // The lines belong to the world once added; a later device change keeps them.
    for (int i = 0; i < kLineCount; ++i) {
        if (lines[i]) continue;
        lines[i] = new (std::nothrow)
            C7TexturePanel(kLineX, kFirstLineY - kLineStep * static_cast<float>(i), kCharSize, 0.0f);
        if (lines[i] && CurrentApp && CurrentApp->world) CurrentApp->world->AddChild(lines[i]);
    }
    return 0;
}

void C8MenuUI::Update(float, float) {
    if (!isOpen || !currentNode) return;
    const uint32_t count = currentNode->GetCount();
    for (int i = 0; i < kLineCount; ++i) {
        if (!lines[i]) continue;
        if (static_cast<uint32_t>(i) < count) {
            const float alpha = static_cast<uint32_t>(i) == currentNode->GetCursor() ? 1.0f : 0.5f;
            lines[i]->SetText(alpha, "%s", currentNode->FormatLine(i, kLineWidth));
        } else {
            lines[i]->SetText(0.0f, " ");
        }
    }
}

int32_t C8MenuUI::CatchMessage(uint32_t command) {
    LogLine("MENU:Catch mes %d\n", static_cast<int>(command));
    // Commands need the tree, which lives from construction to the run's end.
    if (!currentNode) return isOpen;
    MenuNode* node = currentNode;
    switch (static_cast<MenuCommand>(command)) {
        case MenuCommand::Enter: {
            MenuItem* item = node->GetCurrentItem();
            if (item && item->subNode) {
                currentNode = item->subNode;
                if (item->row->callback) item->row->callback(currentNode, item, 0, 0);
            }
            return 1;
        }
        case MenuCommand::Back:
            if (!node->parent) {
                Close();
                return 0;
            }
            currentNode = node->parent;
            Leave(currentNode);
            return 1;
        case MenuCommand::Increase:
            node->Increase();
            return 1;
        case MenuCommand::Decrease:
            node->Decrease();
            return 1;
        case MenuCommand::NextRow:
            if (node->GetCount() > 0) node->SetCursor((node->GetCursor() + 1) % node->GetCount());
            return 1;
        case MenuCommand::PreviousRow:
            if (node->GetCount() > 0)
                node->SetCursor(node->GetCursor() == 0 ? node->GetCount() - 1 : node->GetCursor() - 1);
            return 1;
        case MenuCommand::Open:
            isOpen = 1;
            return 1;
        case MenuCommand::Close:
            Close();
            return 0;
        default:
            return 1;
    }
}

void C8MenuUI::Close() {
    while (currentNode && currentNode->parent) {
        currentNode = currentNode->parent;
        Leave(currentNode);
    }
    for (C7TexturePanel* line : lines)
        if (line) line->SetText(0.0f, " ");
    isOpen = 0;
}

int C8MenuUI::DeleteDeviceObjects() {
    SaveSettingsTree();
    return 0;
}

int C8MenuUI::FinalCleanup() {
    currentNode = nullptr;
    FreeSettingsTree();
    return 0;
}
