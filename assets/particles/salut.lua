-- A burst of the award ceremony's celebration, from the moment the winner is revealed: coloured
-- sparks thrown out in every direction from the window's point, falling as they fade, while
-- gActive holds. Each spark fades and goes, so nothing piles up on the point; none flies much
-- beyond 140 pixels, so that a burst stays clear of what stands around it.
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(192)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)
SetUpGravity(90)

pPosition:Init(dLocus + f2dRadius(8))
pVelocity:Init(f2dRadius(110))
pScale:Init(fRange(0.5, 1.1))
pColor:Init(fPick(Color(1, 0.75, 0.3, 1), Color(1, 0.45, 0.7, 1), Color(0.55, 0.8, 1, 1)))
pAge:Init(0)

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 700, 1, 600, 0)))
Anim(fExpire(fLess(1300, pAge)))

gActive = false
NewParticleGenerator()

function Create() end

function Update(s)
  if gActive then
    Spawn(ParticlesPerSecond(130, s * 1000))
  end
end
