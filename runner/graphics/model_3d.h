// 3D models: lists of drawing records that scripts append, save to and load
// from a text file, and draw by replaying them into a graphics recorder, one
// recording kept per texture value.
//
// Invariant: a model's index is its slot in the model table; a model's
// records are owned by it and its recorders are dropped whenever its records
// are cleared or loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/graphics/graphics_recorder.h"

union ModelValue {
    float f;
    int32_t i;
};

struct ModelRecord {
    int32_t kind = 0;
    ModelValue values[10] = {};
};

struct C3DModel {
    std::vector<ModelRecord> records;
    std::vector<std::unique_ptr<GraphicsRecorder>> recorders;
    void AddRecord(int32_t kind, const ModelValue* values);
    void Clear();
    bool Save(const char* path) const;
    bool Load(const char* path);
    void Draw(float x, float y, float z, int64_t texture);
};

int32_t GR_Model_Create();
C3DModel* GR_Model_Get(int32_t index);
void GR_Model_Destroy(int32_t index);
void GR_Model_DestroyAll();
// Device buffers of every recording go with the device; they are made again at the next draw.
void GR_Model_ReleaseDeviceBuffers();
void GR_Model_RegisterBuiltins();
