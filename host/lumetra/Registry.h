// Internal state of the render-engine stand-in, shared by its sources.
#pragma once
#include <string>
#include "host/lumetra/StandInRender.h"

namespace standin::render::detail {
// The path as a key: '/' as '\', ASCII lower case.
std::string pathKey(const std::string& path);
void record(Event event);
// Whether a model file loads, and what it offers.
bool modelLoads(const std::string& path, ModelTraits& traits);
// Whether a picture loads, and its size.
bool imageLoads(const std::string& path, uint32_t& width, uint32_t& height);

void addNode(const qen::ModelNode* node);
void removeNode(const qen::ModelNode* node);

enum class Kind { Camera, Viewport, ImageRect };
void addObject(Kind kind, const void* object, const std::string& path = {});
void removeObject(Kind kind, const void* object);
void setParticle25d(bool on);
bool particle25d();
}  // namespace standin::render::detail
