import QtQuick
import Kalvoren

// "/products/add": a new product. Closes with the new product's id as the page's result, and
// with nothing when the user leaves without saving.
ProductFormPage {
    objectName: "productAddScreen"
}
