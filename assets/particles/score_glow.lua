-- The glow of the score panel when the goal or the expert score is reached: golden sparkles
-- over the panel while gActive holds. Each one fades and goes, so the panel is clear again once
-- the celebration ends.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(96)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + fRange(Vec2(-100, -40), Vec2(100, 40)))
pVelocity:Init(fRange(Vec2(-10, -30), Vec2(10, -10)))
pScale:Init(fRange(0.4, 0.8))
pColor:Init(Color(1, 0.9, 0.4, 1))
pAge:Init(0)

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 300, 1, 400, 0)))
Anim(fExpire(fLess(700, pAge)))

gActive = false
NewParticleGenerator()

function Create() end

function Update(s)
  if gActive then
    Spawn(ParticlesPerSecond(80, s * 1000))
  end
end
