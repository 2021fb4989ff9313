#include "ImageViewList.h"

ImageViewList::ImageViewList() : listBox("Filmstrip", this)
{
    listBox.setRowHeight(cellSize + captionHeight);
    addAndMakeVisible(listBox);
}

ImageViewList::~ImageViewList()
{
    listBox.setModel(nullptr);
}

void ImageViewList::setCellSize(int size)
{
    cellSize = size;
    listBox.setRowHeight(cellSize + captionHeight);
}

void ImageViewList::resized()
{
    listBox.setBounds(getLocalBounds());
}
