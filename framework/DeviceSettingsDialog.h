// The device settings dialog (template 144): a chain of combo boxes, each filled from the choice
// above it, that edits a copy of the shell's DeviceSettings. Most of the chain runs in hidden
// controls that settle on their current or first entries by themselves.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DeviceEnumeration.h"
#include "DeviceSettings.h"

class DeviceSettingsDialog {
public:
    // Copies settings; the caller reads `settings` back after ShowModal answered IDOK.
    DeviceSettingsDialog(DeviceEnumeration* enumeration, const DeviceSettings* settings);
    ~DeviceSettingsDialog();
    DeviceSettingsDialog(const DeviceSettingsDialog&) = delete;
    DeviceSettingsDialog& operator=(const DeviceSettingsDialog&) = delete;

    // The modal loop: IDOK after OK, IDCANCEL after Cancel, the layer's error value on failure.
    INT_PTR ShowModal(HWND owner);
    INT_PTR HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window = nullptr;
    DeviceEnumeration* enumeration;
    DeviceSettings settings;

private:
    // Combo-box helpers; every selection posts CBN_SELCHANGE, which drives the next list.
    void AddItem(int id, LPARAM data, const char* text);
    void SelectItemByData(int id, LPARAM data);
    void SelectItem(int id, int index);
    LPARAM GetSelectedData(int id);
    bool HasSelection(int id);
    int GetItemCount(int id);
    void ClearItems(int id);
    bool ContainsText(int id, const char* text);
    void SelectDefault(int id);
    void Enable(int id, bool enable);

    void AdapterChanged();
    void DeviceChanged();
    void WindowdFullScreenChanged();
    void AdapterFormatChanged();
    void ResolutionChanged();
    void RefreshRateChanged();
    void BackBufferFormatChanged();
    void DepthStencilBufferFormatChanged();
    void MultiSampleTypeChanged();
    void MultiSampleQualityChanged();
    void VertexProcessingChanged();
    void PresentIntervalChanged();
};

// The dialog most recently constructed; its dialog procedure reaches it through this.
extern DeviceSettingsDialog* CurrentSettingsDialog;

const char* DeviceTypeName(D3DDEVTYPE type);
const char* MultiSampleTypeName(D3DMULTISAMPLE_TYPE type);
const char* VertexProcessingTypeName(VertexProcessingType type);
const char* PresentIntervalName(uint32_t interval);

// The registry option "AdvancedMode" (0 when missing); defined by the saver.
int32_t ReadAdvancedMode();
