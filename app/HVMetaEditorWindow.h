/*
 * Puts HVMetaEditorWindowController behind HVMetaEditorWindowInterface for the application
 * delegate. The controller is held by value and made with the given global data and notification
 * center, and every interface method passes straight through to the controller method of the same
 * name.
 */
#pragma once

#include "app/HVWindowInterfaces.h"
#include "tagging/editor/HVMetaEditorWindowController.h"

// The tag editor as the application delegate drives it.
class HVMetaEditorWindow : public HVMetaEditorWindowInterface {
public:
    explicit HVMetaEditorWindow(HVGlobalData& globalData = HVGlobalData::theGlobalData(),
                                platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter())
        : controller_(globalData, center)
    {
    }

    // Gives direct access to the controller for calls the interface does not cover.
    HVMetaEditorWindowController& controller() { return controller_; }

    QWidget* window() const override { return controller_.window(); }
    void showWindow() override { controller_.showWindow(); }
    void close() override { controller_.close(); }
    void setMetaInfoHistory() override { controller_.setMetaInfoHistory(); }
    void displayMetaInfo() override { controller_.displayMetaInfo(); }
    void showInFinderAction() override { controller_.showInFinderAction(); }
    void searchArtistYoutubeActionMain() override { controller_.searchArtistYoutubeActionMain(); }
    void searchArtistGoogleActionMain() override { controller_.searchArtistGoogleActionMain(); }
    void searchArtistAmazonActionMain() override { controller_.searchArtistAmazonActionMain(); }
    void searchTitleYoutubeActionMain() override { controller_.searchTitleYoutubeActionMain(); }
    void searchTitleGoogleActionMain() override { controller_.searchTitleGoogleActionMain(); }
    void searchTitleAmazonActionMain() override { controller_.searchTitleAmazonActionMain(); }

private:
    HVMetaEditorWindowController controller_;
};
