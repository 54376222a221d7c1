-- The soft glow of the award scene and of the winner once she is revealed: pink sparkles that
-- rise from the area around the window's point and fade, while gActive holds.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(128)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + fRange(Vec2(-70, -50), Vec2(70, 50)))
pVelocity:Init(fRange(Vec2(-20, -60), Vec2(20, -20)))
pScale:Init(fRange(0.6, 1.2))
pColor:Init(fPick(Color(1, 0.6, 0.8, 1), Color(1, 0.86, 0.5, 1)))
pAge:Init(0)

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 600, 1, 800, 0)))
Anim(fExpire(fLess(1400, pAge)))

gActive = false
NewParticleGenerator()

function Create() end

function Update(s)
  if gActive then
    Spawn(ParticlesPerSecond(80, s * 1000))
  end
end
