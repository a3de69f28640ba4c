pragma Singleton
import QtQuick
import Kalvoren

// The theme's colour for each of the dashboard cards' colour roles (CardTone).
QtObject {
    function color(tone: int): color {
        switch (tone) {
        case CardTone.Positive: return Theme.positive
        case CardTone.Danger: return Theme.dangerText
        case CardTone.Warning: return Theme.warningText
        case CardTone.Muted: return Theme.mutedText
        default: return Theme.accentText
        }
    }
    /// The colour at the given strength, for tinted backgrounds.
    function tint(tone: int, alpha: real): color {
        const c = color(tone)
        return Qt.rgba(c.r, c.g, c.b, alpha)
    }
}
