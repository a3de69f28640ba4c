import QtQuick
import QtWebChannel
import QtWebEngine
import Kalvoren

// The tax portal in a web view, for one PortalPage. The profile keeps nothing on disk (no
// cookies, cache or history outlive the screen); the channel and the command scripts live in
// the application's own script world, which the portal's scripts can neither see nor call; the
// view never leaves the portal's origin.
Item {
    id: root
    required property PortalPage page

    WebEngineProfile {
        id: privateProfile
        offTheRecord: true
    }
    WebChannel {
        id: channel
    }
    WebEngineView {
        id: view
        objectName: "portalWebView"
        anchors.fill: parent
        profile: privateProfile
        webChannel: channel
        // Qt 6.4's QtWebEngine type description lacks these, though the view has them.
        webChannelWorld: WebEngineScript.ApplicationWorld // qmllint disable
        settings.javascriptCanOpenWindows: false
        settings.localContentCanAccessRemoteUrls: false
        onUrlChanged: root.page.address = view.url
        onNavigationRequested: function (request) {
            if (!root.page.allowsNavigation(request.url))
                request.reject()
        }
        onLoadingChanged: function (info) {
            if (info.status === WebEngineView.LoadSucceededStatus)
                root.page.pageLoaded(view.url, true)
            else if (info.status === WebEngineView.LoadFailedStatus)
                root.page.pageLoaded(view.url, false)
        }
    }
    Connections {
        target: root.page
        function onScriptRequested(script) {
            view.runJavaScript(script, WebEngineScript.ApplicationWorld) // qmllint disable unqualified
        }
    }
    Component.onCompleted: {
        channel.registerObjects({ "KalvorenGib": root.page.channel })
        view.userScripts.collection = [ // qmllint disable
            { name: "kalvorenChannel", sourceUrl: Qt.resolvedUrl("qrc:/qtwebchannel/qwebchannel.js"),
              injectionPoint: WebEngineScript.DocumentCreation,
              worldId: WebEngineScript.ApplicationWorld, runsOnSubFrames: false },
            { name: "kalvorenChannelSetup", sourceCode: root.page.channelSetupScript(),
              injectionPoint: WebEngineScript.DocumentCreation,
              worldId: WebEngineScript.ApplicationWorld, runsOnSubFrames: false }
        ]
        root.page.open = true
        view.url = root.page.portal
    }
    Component.onDestruction: root.page.open = false
}
