import QtQuick
import QtQuick.Controls
import Kalvoren

// A caption given as a Turkish key with "{0}" placeholders, translated live.
//   TranslatedText { key: "{0} kayıt"; args: [count] }
Label {
    /// The Turkish key.
    property string key
    /// Values for "{0}", "{1}", ...
    property var args: []

    text: Tr.text(key, Tr.language, args)
}
