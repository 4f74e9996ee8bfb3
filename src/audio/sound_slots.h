// Every sound effect by name: the effects player's two tables and the slot of
// each sound in them. The tables themselves are the clip lists of the effects
// player's template; a test checks that every slot named here is filled there.
#pragma once

namespace rundown {

enum class SoundTable { SoundEff, Exploresion };

struct SoundSlot {
    SoundTable table;
    int slot;
};

namespace sound {
inline constexpr SoundSlot kJump{SoundTable::SoundEff, 0};
inline constexpr SoundSlot kShotPop{SoundTable::SoundEff, 1};    // gun 0
inline constexpr SoundSlot kShotCrack{SoundTable::SoundEff, 2};  // gun 1
inline constexpr SoundSlot kShotThump{SoundTable::SoundEff, 3};  // guns 2, 3, 5, 6, 7
inline constexpr SoundSlot kShotZap{SoundTable::SoundEff, 4};    // guns 4, 8
inline constexpr SoundSlot kBlast{SoundTable::Exploresion, 0};
inline constexpr SoundSlot kBirdArrives{SoundTable::Exploresion, 1};
inline constexpr SoundSlot kHurtBoy{SoundTable::Exploresion, 2};
inline constexpr SoundSlot kHurtGirl{SoundTable::Exploresion, 3};
inline constexpr SoundSlot kStomp{SoundTable::Exploresion, 4};
inline constexpr SoundSlot kLogo{SoundTable::Exploresion, 5};
inline constexpr SoundSlot kClick{SoundTable::Exploresion, 6};
inline constexpr SoundSlot kCoin{SoundTable::Exploresion, 7};
inline constexpr SoundSlot kCoinBlock{SoundTable::Exploresion, 8};
inline constexpr SoundSlot kMapChange{SoundTable::Exploresion, 9};

inline constexpr SoundSlot kAll[] = {kJump,  kShotPop,     kShotCrack, kShotThump, kShotZap,
                                     kBlast, kBirdArrives, kHurtBoy,   kHurtGirl,  kStomp,
                                     kLogo,  kClick,       kCoin,      kCoinBlock, kMapChange};
}  // namespace sound

}  // namespace rundown
