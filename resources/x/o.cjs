/* Clipvario skin: calm light surfaces, blue accents. Every text has its own colour, so a dark
   desktop theme leaves it readable (4.5 : 1 or more against its background), and every
   control shows when it has the keyboard's focus. */

#Form1 {
  background: #f4f6fa;
}

QGroupBox {
  background: #ffffff;
  border: 1px solid #d5dbe6;
  border-radius: 6px;
  margin-top: 9px;
  padding-top: 4px;
  color: #1f2a3d;
}

QGroupBox::title {
  subcontrol-origin: margin;
  left: 10px;
  padding: 0 4px;
  background: transparent;
}

#Frame1 {
  border: none;
  margin-top: 0;
  background: transparent;
}

QRadioButton {
  background: transparent;
  color: #1f2a3d;
  spacing: 6px;
}

QRadioButton::indicator {
  width: 14px;
  height: 14px;
  border-radius: 8px;
  border: 1px solid #9aa6ba;
  background: #ffffff;
}

QRadioButton::indicator:hover, QRadioButton::indicator:focus {
  border-color: #1f6fdc;
}

QRadioButton:focus {
  background: #eaf2ff;
  border-radius: 3px;
}

QRadioButton::indicator:checked {
  border-color: #1f6fdc;
  background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                              stop: 0 #1f6fdc, stop: 0.5 #1f6fdc, stop: 0.6 #ffffff,
                              stop: 1 #ffffff);
}

QRadioButton:disabled, QLineEdit:disabled {
  color: #5c6575;
}

QPushButton {
  background: #ffffff;
  color: #1f2a3d;
  border: 1px solid #c3cbd9;
  border-radius: 5px;
  padding: 2px 10px;
}

QPushButton:hover {
  background: #eaf2ff;
  border-color: #1f6fdc;
}

QPushButton:focus {
  border: 2px solid #1f6fdc;
  outline: none;
}

QPushButton:pressed {
  background: #d6e6ff;
}

QPushButton:disabled {
  color: #5c6575;
  background: #f0f2f6;
  border-color: #dde2ea;
}

#PushButton2 {
  background: #1f6fdc;
  color: #ffffff;
  border: 1px solid #1b5fbd;
}

#PushButton2:hover {
  background: #1b5fbd;
}

#PushButton2:pressed {
  background: #17509f;
}

#PushButton2:focus {
  border: 3px solid #0b2447;
}

QLineEdit {
  background: #ffffff;
  color: #1f2a3d;
  border: 1px solid #c3cbd9;
  border-radius: 4px;
  padding: 1px 6px;
  selection-background-color: #1f6fdc;
  selection-color: #ffffff;
}

QLineEdit:focus {
  border: 2px solid #1f6fdc;
}

QTreeView {
  background: #ffffff;
  color: #1f2a3d;
  alternate-background-color: #f7f9fc;
  border: 1px solid #c3cbd9;
  border-radius: 5px;
  selection-background-color: #1f6fdc;
  selection-color: #ffffff;
}

QTreeView:focus {
  border: 2px solid #1f6fdc;
}

QSlider:focus {
  background: #eaf2ff;
  border-radius: 3px;
}

QHeaderView {
  background: #eef1f6;
}

QHeaderView::section {
  background: #eef1f6;
  color: #1f2a3d;
  border: none;
  border-bottom: 1px solid #d5dbe6;
  padding: 3px 6px;
}

QProgressBar {
  background: #ffffff;
  border: 1px solid #c3cbd9;
  border-radius: 5px;
  color: #1f2a3d;
  text-align: center;
}

QProgressBar::chunk {
  background: #8fbaf5;
  border-radius: 4px;
}

QToolTip {
  background: #1f2a3d;
  color: #ffffff;
  border: none;
  padding: 4px;
}
