// A saver test's surroundings: its own registry file and log folder, an application object with
// logging on, and no settings tree left over from another test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "scratch_dir.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "SceneGlobals.h"
#include "Z9GlareBuffer.h"
#include "Z9CodecTexture.h"
#include "Z9Rainbow.h"
#include "Z9VolumeFog.h"
#include "win32/win32_hooks.h"

class SaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = bttest::UseScratchDriveC("bt_saver_");
        setenv("BRINETIDE_REGISTRY", (root / "registry.reg").c_str(), 1);
        btplat::SetDebugOutputSink([](const char*) {});
        btplat::SetSleepHook([](DWORD) {});
        C8AppShell::pauseCount = 0;  // the shell's count is process-wide; each app starts at one pause
        app = new CParameter;
        app->DebugLogLevel = 1;
        CurrentApp = app;
        // Each assembly starts again from surfer number 0.
        SurferTotal = 0;
        for (C7Surfer*& s : Surfers) s = nullptr;
        // An earlier case's assembly left these pointing into its freed world.
        CurrentSceneFog = nullptr;
        CurrentCodecTexture = nullptr;
        CurrentRainbow = nullptr;
    }
    void TearDown() override {
        FreeSettingsTree();
        CurrentApp = nullptr;
        // The world frees the glare buffer the assembly made.
        CurrentGlareBuffer = nullptr;
        CurrentRainbow = nullptr;
        if (app->world) {
            app->world->FinalCleanup();
            delete app->world;
        }
        delete app;
        SurferTotal = 0;
        for (C7Surfer*& s : Surfers) s = nullptr;
        btplat::SetDebugOutputSink(nullptr);
        btplat::SetSleepHook(nullptr);
        unsetenv("BRINETIDE_REGISTRY");
        unsetenv("BRINETIDE_DRIVE_C");
        std::filesystem::remove_all(root);
    }

    // The log's text with every record's date and time prefix taken out and CR LF as LF; records
    // without a line end run on into the next.
    std::string Log() {
        std::ifstream in(root / "log" / "Z9log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        static const std::regex prefix(R"(\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] )");
        return std::regex_replace(std::regex_replace(s.str(), prefix, ""), std::regex("\r\n"), "\n");
    }
    void ClearLog() { std::filesystem::remove(root / "log" / "Z9log.txt"); }

    // Creates the settings key with no values in it.
    static void CreateEmptyKey() {
        HKEY key;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void StoreWord(const char* name, uint32_t value) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key), ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    // The stored word, or -1 when the value or key is missing.
    static int64_t StoredWord(const char* name) {
        HKEY key;
        if (RegOpenKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key) != ERROR_SUCCESS) return -1;
        uint32_t value = 0;
        DWORD size = sizeof value, type = 0;
        const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? static_cast<int64_t>(value) : -1;
    }
    // The item that stands for a registry value name, searched through the whole tree.
    static MenuItem* Item(const char* name) {
        for (uint32_t i = 0; MenuRoot && i < MenuRoot->count; ++i) {
            MenuItem* item = MenuRoot->items[i];
            if (item->row->registryName && std::string(item->row->registryName) == name) return item;
            for (uint32_t j = 0; item->subNode && j < item->subNode->count; ++j)
                if (const char* n = item->subNode->items[j]->row->registryName; n && std::string(n) == name)
                    return item->subNode->items[j];
        }
        return nullptr;
    }

    std::filesystem::path root;
    CParameter* app = nullptr;
};
