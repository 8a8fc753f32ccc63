#pragma once
// The ring of saved colours: up to `maxSavedColor` swatches; `savedColor` is the slot the next save
// goes to. Saving fills free slots first and then overwrites the oldest, so the 21st colour lands
// on the first swatch. Trashing a swatch closes the gap and keeps the index inside the ring.
#include <vector>

#include "platform/math.h"

class SavedColourRing {
public:
    static constexpr int maxSavedColor = 20;

    const std::vector<eng::Colour>& colours() const { return colours_; }
    int savedColor() const { return savedColor_; }
    int size() const { return static_cast<int>(colours_.size()); }

    // Returns the slot written.
    int save(const eng::Colour& c) {
        const int at = savedColor_;
        if (size() < maxSavedColor)
            colours_.insert(colours_.begin() + at, c);
        else
            colours_[at] = c;
        savedColor_ = at + 1 >= maxSavedColor ? 0 : at + 1;
        return at;
    }

    // False when there is no swatch at `index`.
    bool trash(int index) {
        if (index < 0 || index >= size()) return false;
        colours_.erase(colours_.begin() + index);
        if (index < savedColor_) --savedColor_;
        if (savedColor_ > size()) savedColor_ = size();
        if (savedColor_ < 0) savedColor_ = 0;
        return true;
    }

private:
    std::vector<eng::Colour> colours_;
    int savedColor_ = 0;
};
