#pragma once
// Names for the content references the configuration holds.
//
// Every reference is an address (or GUID) loaded later by the part of the game that needs it;
// the configuration only carries it. Object templates are loaded as game objects. Textures,
// materials and cube maps have no asset types of their own yet, so they are plain asset
// references until the renderer gives them one; audio clips are the mixer's clips.
#include "engine/audio/audio_clip.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace game {

using PrefabRef = engine::AssetRef<engine::GameObject>;
using TextureRef = engine::AssetRef<engine::Asset>;
using MaterialRef = engine::AssetRef<engine::Asset>;
using CubemapRef = engine::AssetRef<engine::Asset>;
using AudioClipRef = engine::AssetRef<engine::AudioClip>;

}  // namespace game
