// A fresh scene state with its mesh instances built, as after the first view set-up.
#pragma once

#include "scene/scene_internal.h"

#include <gtest/gtest.h>

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sceneState = InitialSceneState();
        for (int i = 0; i < kMeshCount; ++i) {
            BuildMeshInstance(sceneState.meshInstances[i], i);
        }
        UpdateGroundTexCoords();
    }
    void TearDown() override {
        for (MeshInstance& instance : sceneState.meshInstances) {
            FreeMeshInstance(instance);
        }
    }
    SceneState& s = sceneState;
};
