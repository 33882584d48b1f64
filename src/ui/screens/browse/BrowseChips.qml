import QtQuick
import Zelv.Ui

// The shared chip row over [{label, key, selected}], reporting the chosen chip's key.
FilterChips {
    id: chips

    signal chosenKey(string key)

    chipName: "browseChip"
    onChosen: (index) => chips.chosenKey(chips.model[index].key)
}
