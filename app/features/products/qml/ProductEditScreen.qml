import QtQuick
import Kalvoren

// "/products/edit" with the product's id: the whole product card.
ProductFormPage {
    objectName: "productEditScreen"
}
