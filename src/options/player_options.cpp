/*
 * Applies the text size option to the whole interface every frame, and resizes a group's pieces
 * from their recorded starting placement when that size changes.
 */
#include "options/player_options.h"

#include "options/options.h"

namespace rundown {

namespace {
void applyTextSize() { rd::Ui::setTextScale(static_cast<float>(options::get(options::kTextSize)) / 100.0f); }
}  // namespace

void PlayerOptions::onCreate() { applyTextSize(); }

void PlayerOptions::update() { applyTextSize(); }

void TextSizeGroup::onCreate() {
    for (const rd::Ref<rd::LayoutRect>& ref : items) {
        const rd::LayoutRect* r = ref.get();
        // An empty reference still gets an entry, keeping own[i] matched to items[i].
        own.push_back(r ? Own{r->anchoredPosition, r->object()->localScale()} : Own{});
    }
}

void TextSizeGroup::update() {
    const float k = rd::Ui::textScale();
    if (k == applied) return;
    applied = k;
    for (size_t i = 0; i < items.size() && i < own.size(); ++i)
        if (rd::LayoutRect* r = items[i].get()) {
            // Scaling from the recorded values avoids compounding: at 1.5, (10, -20) becomes (15,
            // -30).
            r->anchoredPosition = {own[i].position.x * k, own[i].position.y * k};
            r->object()->setLocalScale({own[i].scale.x * k, own[i].scale.y * k, own[i].scale.z});
        }
    rd::Ui::layoutChanged();
}

}  // namespace rundown
