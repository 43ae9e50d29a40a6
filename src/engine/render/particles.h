#pragma once
// CPU particle systems drawn as camera-facing billboards (exhaust smoke,
// rain, snow). Simulation runs on the CPU for both renderers.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/render/resources.h"

namespace tr::render {

enum class EmitterShape { Point, Cone, Sphere, Box };

struct ParticleSettings {
  int maxParticles = 100;
  float emissionRate = 10.0f;  // particles per second while playing
  float lifetime = 2.0f;       // seconds
  float lifetimeRandom = 0.0f; // 0..1: lifetime varies by up to this fraction
  float startSpeed = 1.0f;
  float speedRandom = 0.0f;    // 0..1 fraction
  float startSize = 0.5f;
  float endSize = 0.5f;
  Color startColor{1.0f};
  Color endColor{1.0f};
  Vec3 gravity{0.0f};          // world units per second squared
  float drag = 0.0f;           // fraction of velocity lost per second
  EmitterShape shape = EmitterShape::Cone;
  float coneAngle = 15.0f;     // degrees around the emitter's +z
  float radius = 0.1f;         // sphere and cone base radius
  Vec3 boxSize{1.0f};          // box emitter extent (rain and snow volumes)
  bool looping = true;
  float duration = 5.0f;       // emission time of one non-looping play
  bool worldSpace = true;      // particles stay where emitted when the emitter moves
  float stretch = 0.0f;        // > 0 stretches billboards along velocity (rain)
  bool additive = false;
  bool softRound = true;       // without a texture: round soft dots instead of squares
  uint32_t seed = 1;
};

struct Particle {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
};

// Billboard vertex, also used by the UI batcher (z = 0 there).
struct SpriteVertex {
  Vec3 position;
  Vec2 uv;
  Color color;
};

class ParticleSystem {
 public:
  ParticleSystem();
  explicit ParticleSystem(const ParticleSettings& settings);

  ParticleSettings settings;
  std::shared_ptr<Texture> texture;  // optional

  // Starts (or resumes) emitting. A non-looping system plays its duration once.
  void Play();
  // Stops emitting; live particles fade out their lifetime unless clear is set.
  void Stop(bool clear = false);
  // True while emitting.
  bool IsPlaying() const { return playing_; }
  // True while emitting or while any particle is still alive.
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  void Clear() { particles_.clear(); }
  // Emits count particles at once (respecting maxParticles).
  void Emit(int count);
  // Advances by dt seconds; emitterToWorld places the emitter this step.
  void Simulate(float dt, const Mat4& emitterToWorld);

  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Where particles live: identity for world space, else the emitter's matrix.
  Mat4 particleToWorld() const { return settings.worldSpace ? Mat4(1.0f) : emitter_; }

  // Appends one quad (4 vertices, 6 indices) per live particle, facing the camera.
  void BuildBillboards(const Vec3& cameraPos, const Vec3& cameraRight, const Vec3& cameraUp,
                       std::vector<SpriteVertex>* vertices, std::vector<uint32_t>* indices) const;

 private:
  void SpawnOne();
  float Random01();

  std::vector<Particle> particles_;
  std::mt19937 rng_;
  Mat4 emitter_{1.0f};
  bool playing_ = false;
  float emitAccumulator_ = 0.0f;
  float playTime_ = 0.0f;
};

}  // namespace tr::render
