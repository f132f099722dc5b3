// The device steps shared by the world's three caches (shaders, mesh buffers, state blocks).
#pragma once

class CacheServer {
public:
    virtual ~CacheServer() = default;
    virtual int InitDeviceObjects() { return 0; }
    virtual int RestoreDeviceObjects() { return 0; }
    virtual int InvalidateDeviceObjects() { return 0; }
    virtual int DeleteDeviceObjects() { return 0; }
    virtual int SpareServerHook() { return 0; }
};
