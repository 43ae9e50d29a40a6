/*
 * Spawns, ages and moves particles on the CPU and turns the live ones into quads. Simulate is the
 * per-step entry: it stores the emitter matrix, moves particles and drops expired ones, then
 * passes the number due to Emit, which calls SpawnOne for each. SpawnOne places a particle with
 * the stored matrix, so an Emit before the first Simulate uses the identity. BuildBillboards reads
 * the same particles and matrix without changing them.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

namespace tr::render {

ParticleSystem::ParticleSystem() : rng_(settings.seed) {}
ParticleSystem::ParticleSystem(const ParticleSettings& s) : settings(s), rng_(s.seed) {}

float ParticleSystem::Random01() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_); }

void ParticleSystem::Play() {
  if (!playing_) playTime_ = 0.0f;
  playing_ = true;
}

void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  emitAccumulator_ = 0.0f;
  if (clear) particles_.clear();
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) SpawnOne();
}

void ParticleSystem::SpawnOne() {
  const int cap = std::max(0, settings.maxParticles);
  if (static_cast<int>(particles_.size()) >= cap) return;
  Particle p;
  Vec3 local(0.0f), dir(0.0f, 0.0f, 1.0f);
  switch (settings.shape) {
    case EmitterShape::Point:
      break;
    case EmitterShape::Cone: {
      const float maxA = glm::radians(std::clamp(settings.coneAngle, 0.0f, 89.0f));
      // The square root spreads directions about evenly instead of crowding the axis: with a 15
      // degree cone a draw of 0.25 gives 7.5 degrees, so a quarter of the particles fall within
      // half the angle.
      const float a = maxA * std::sqrt(Random01());
      const float phi = 6.2831853f * Random01();
      dir = Vec3(std::sin(a) * std::cos(phi), std::sin(a) * std::sin(phi), std::cos(a));
      local = Vec3(dir.x, dir.y, 0.0f) * settings.radius;
      break;
    }
    case EmitterShape::Sphere: {
      Vec3 v;
      // Points outside the unit ball are drawn again, which keeps the spread even in all
      // directions; so are points almost at the centre, where normalize would divide by nearly
      // zero.
      do {
        v = Vec3(Random01(), Random01(), Random01()) * 2.0f - 1.0f;
      } while (glm::dot(v, v) > 1.0f || glm::dot(v, v) < 1e-6f);
      dir = glm::normalize(v);
      local = v * settings.radius;
      break;
    }
    case EmitterShape::Box:
      local = (Vec3(Random01(), Random01(), Random01()) - 0.5f) * settings.boxSize;
      break;
  }
  const float speed = settings.startSpeed * (1.0f - settings.speedRandom * Random01());
  if (settings.worldSpace) {
    p.position = Vec3(emitter_ * glm::vec4(local, 1.0f));
    // The emitter's rotation turns the direction; its scale must not change the speed.
    const Vec3 d = Vec3(emitter_ * glm::vec4(dir, 0.0f));
    const float len = glm::length(d);
    p.velocity = (len > 1e-9f ? d / len : dir) * speed;
  } else {
    p.position = local;
    p.velocity = dir * speed;
  }
  // The floor of 0.01 s keeps age / lifetime in BuildBillboards from dividing by zero.
  p.lifetime = std::max(0.01f, settings.lifetime * (1.0f - settings.lifetimeRandom * Random01()));
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt, const Mat4& emitterToWorld) {
  emitter_ = emitterToWorld;
  if (dt <= 0.0f) return;
  // Age and move the live particles.
  const Vec3 gravity = settings.worldSpace ? settings.gravity
                                           : Vec3(glm::inverse(emitter_) * glm::vec4(settings.gravity, 0.0f));
  const float keep = std::max(0.0f, 1.0f - settings.drag * dt);
  // Survivors are packed to the front in their old order; out never passes i, so no unread
  // particle is overwritten.
  size_t out = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    p.velocity = (p.velocity + gravity * dt) * keep;
    p.position += p.velocity * dt;
    particles_[out++] = p;
  }
  particles_.resize(out);
  // Emit.
  if (!playing_) return;
  float emitTime = dt;
  if (!settings.looping) {
    // A step that crosses the end emits for the rest: with duration 5, playTime_ 4.95 and dt 0.1,
    // 0.05 s count.
    emitTime = std::max(0.0f, std::min(dt, settings.duration - playTime_));
  }
  playTime_ += dt;
  emitAccumulator_ += emitTime * std::max(0.0f, settings.emissionRate);
  // The fraction is carried over: 10 per second at dt 0.04 adds 0.4, so the third step reaches
  // 1.2, emits one and keeps 0.2. Particles refused by the cap are not owed later.
  const int n = static_cast<int>(emitAccumulator_);
  emitAccumulator_ -= static_cast<float>(n);
  Emit(n);
  if (!settings.looping && playTime_ >= settings.duration) {
    playing_ = false;
    emitAccumulator_ = 0.0f;
  }
}

void ParticleSystem::BuildBillboards(const Vec3& camPos, const Vec3& camRight, const Vec3& camUp,
                                     std::vector<SpriteVertex>* vertices, std::vector<uint32_t>* indices) const {
  const Mat4 toWorld = particleToWorld();
  const bool local = !settings.worldSpace;
  for (const Particle& p : particles_) {
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    const float size = glm::mix(settings.startSize, settings.endSize, t);
    const Color color = glm::mix(settings.startColor, settings.endColor, t);
    const Vec3 pos = local ? Vec3(toWorld * glm::vec4(p.position, 1.0f)) : p.position;
    Vec3 right = camRight * (size * 0.5f);
    Vec3 up = camUp * (size * 0.5f);
    if (settings.stretch > 0.0f) {
      Vec3 vel = local ? Vec3(toWorld * glm::vec4(p.velocity, 0.0f)) : p.velocity;
      const float speed = glm::length(vel);
      if (speed > 1e-4f) {
        const Vec3 axis = vel / speed;
        Vec3 side = glm::cross(axis, camPos - pos);
        const float sl = glm::length(side);
        // Motion straight at the camera gives no side vector, so the plain camera-facing quad
        // stays.
        if (sl > 1e-6f) {
          up = axis * (size * 0.5f + speed * settings.stretch * 0.5f);
          right = side / sl * (size * 0.5f);
        }
      }
    }
    const uint32_t base = static_cast<uint32_t>(vertices->size());
    vertices->push_back({pos - right - up, {0, 0}, color});
    vertices->push_back({pos + right - up, {1, 0}, color});
    vertices->push_back({pos + right + up, {1, 1}, color});
    vertices->push_back({pos - right + up, {0, 1}, color});
    indices->insert(indices->end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

}  // namespace tr::render
