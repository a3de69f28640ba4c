import QtQuick
import Kalvoren

// The app's root view inside the host's window. It runs the start-up sequence and shows the
// loading view, the error view, the database error view, or, once start-up succeeded, the
// root view with the navigator for good.
Item {
    id: root
    /// Makes this engine's Tr exist from the first frame: it retranslates the engine's qsTr()
    /// texts when the language changes at run time.
    readonly property string language: Tr.language

    Component.onCompleted: {
        AppHost.setShown(true)
        AppHost.start()
    }
    Component.onDestruction: AppHost.setShown(false)

    /// The arguments of a later start of the program (the host hands them over): an app link
    /// opened while the program runs.
    function openLinks(args) { AppHost.openLinks(args) }

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (AppHost.state) {
            case AppHost.Ready: return rootView
            case AppHost.DatabaseError: return databaseError
            case AppHost.Error: return bootstrapError
            default: return loading
            }
        }
    }

    Component {
        id: loading
        LoadingView {}
    }
    Component {
        id: bootstrapError
        BootstrapErrorView {
            message: AppHost.bootstrapErrorMessage
            onRetry: AppHost.retryBootstrap()
        }
    }
    Component {
        id: databaseError
        // A newer build may mend what keeps the ledger closed: the gate offers it above.
        UpdateGate {
            databaseProblemMode: true
            DatabaseErrorView {
                anchors.fill: parent
                kind: AppHost.databaseErrorKind
                unwritableFolder: AppHost.databaseUnwritableFolder
                unwritableFile: AppHost.databaseUnwritableFile
                onRetry: AppHost.retryDatabase()
            }
        }
    }
    Component {
        id: rootView
        RootView {}
    }
}
