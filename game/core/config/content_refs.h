#pragma once
// Names for the content references the configuration holds.
//
// Every reference is an address (or GUID) loaded later by the part of the game that needs it;
// the configuration only carries it. Object templates are loaded as game objects. Textures,
// materials, cube maps and audio clips have no asset types of their own yet, so they are plain
// asset references until the renderer and the audio mixer give them one.
#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace game {

using PrefabRef = engine::AssetRef<engine::GameObject>;
using TextureRef = engine::AssetRef<engine::Asset>;
using MaterialRef = engine::AssetRef<engine::Asset>;
using CubemapRef = engine::AssetRef<engine::Asset>;
using AudioClipRef = engine::AssetRef<engine::Asset>;

}  // namespace game
