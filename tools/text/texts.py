"""Every text the player reads, by key, in English and Simplified Chinese.

Markup the text manager converts on loading: a backslash is a line break, "#" is a tab.
Each entry names the place where the text is shown; PLACES gives that place's room, measured in ems of the font
size used there, so generate.py can refuse a text that would not fit.
"""

# Wrapping is checked a little inside the room, since the font's pixel size is rounded.
WRAP_MARGIN = 0.97

# place: (wrap width in em or None for a single line, most lines allowed, widest single line in em)
PLACES = {
    # toasts: 46-point text that wraps at 0.6 of the 750-wide window
    "toast": (450 / 46, 2, None),
    # the tutorial's tip line: font 0.04 of the box width, wrapping at 0.8 of it
    "tip": (0.8 / 0.04, 3, None),
    # the question box: font 0.06 of its width, wrapping at 0.8 of it
    "message": (0.8 / 0.06, 3, None),
    # the finish-rule note of the settings: font 0.0375 of the box width, wrapping at 0.5 of it
    "note": (0.5 / 0.0375, 3, None),
    # panel titles: 0.09 or 0.1 of the box width across most of it
    "title": (None, 1, 8.5),
    # the settings' row headings
    "heading": (None, 1, 12.0),
    # captions of the wide buttons (0.4 of the button's height)
    "button": (None, 1, 5.5),
    # captions under the round menu buttons (0.25 of a button about as wide as high), neighbours close by
    "icon": (None, 1, 3.6),
    # the label on the dice (0.25 of its width)
    "dice": (None, 1, 3.2),
    # the caption on a computer seat's icon (0.3 of its width)
    "ai": (None, 1, 2.6),
    # the turn label between the plane icon (0.14 W) and the dice's left edge (about 0.42 W), font 0.045 W
    "turn": (None, 1, 6.2),
    # pieces of the winner line; the whole line is checked in generate.py
    "winner": (None, 1, None),
}

# The winner line is one row: congratulation, seat name, the winner's plane picture, winning phrase, at 0.06 of
# a box about 600 wide; the picture takes about 1.5 em of it.
WINNER_LINE_EM = 13.0

# Keys the game forms at run time from a pattern, with the range of numbers it uses.
PATTERN_KEYS = {
    "help_tips_%d": range(6),
    "str_seat_%d": range(4),
    "turn_seat_%d": range(4),
}

# key, place, English, Chinese
TEXTS = [
    # the dice and the turn
    ("str_roll", "dice", "Roll", "掷骰子"),
    ("dice_once_more", "toast", "Six! Roll again.", "6点！再掷一次！"),
    ("cannot_fly", "toast", "No plane can take off on this roll.", "这个点数不能起飞"),
    ("turn_seat_0", "turn", "Green's turn", "轮到绿方"),
    ("turn_seat_1", "turn", "Red's turn", "轮到红方"),
    ("turn_seat_2", "turn", "Yellow's turn", "轮到黄方"),
    ("turn_seat_3", "turn", "Blue's turn", "轮到蓝方"),

    # the game-over box: "Hooray! Green <plane> wins!"
    ("str_game_over", "title", "Game Over", "游戏结束"),
    ("str_restart", "button", "Play Again", "再来一局"),
    ("str_backhome", "button", "Main Menu", "返回主页"),
    ("str_congratulate", "winner", "Hooray! ", "恭喜"),
    ("str_seat_0", "winner", "Green", "绿方"),
    ("str_seat_1", "winner", "Red", "红方"),
    ("str_seat_2", "winner", "Yellow", "黄方"),
    ("str_seat_3", "winner", "Blue", "蓝方"),
    ("result_win", "winner", " wins!", "获胜！"),

    # the question before resuming a stored game
    ("str_continue_game", "message", "Continue the\\unfinished game?",
     "上一局还没下完，\\要接着玩吗？"),
    ("str_continue", "button", "Continue", "继续"),
    ("str_renew", "button", "New Game", "重新开始"),

    # the settings
    ("setting_title", "title", "Settings", "游戏设置"),
    ("setting_role", "heading", "Players", "玩家"),
    ("setting_fly_num", "heading", "Take-off numbers", "起飞点数"),
    ("setting_plane", "heading", "Plane style", "飞机样式"),
    ("setting_move_end", "note", "Exact finish\\(steps past the centre are walked back)",
     "精确到达终点\\（多出的步数要退回）"),
    ("str_ok", "button", "Start", "开始游戏"),
    ("str_ai", "ai", "AI", "电脑"),
    ("least_two_player", "toast", "You need at least two players.", "至少需要两名玩家"),
    ("least_one_fly_num", "toast", "Pick at least one take-off number.", "至少选一个起飞点数"),

    # the store cannot be read or written (locked by another program, no permission, a full disk)
    ("cannot_save", "toast", "Games cannot be saved right now.", "暂时无法保存游戏"),
    # another window (a program on the same folder, a tab of the same page) saved since this one read the store
    ("game_elsewhere", "toast", "The game goes on in another window.", "游戏在另一个窗口中继续"),
    # the store held a record it could not read: kept under another name, or deleted where it could not be
    ("save_kept_aside", "toast", "An unreadable save was set aside.", "存档无法读取，已备份并重新开始"),
    ("save_dropped", "toast", "An unreadable save was deleted.", "存档无法读取，已删除并重新开始"),

    # the menu's round buttons
    ("str_rate", "icon", "Rate", "评分"),
    ("str_help", "icon", "Rules", "玩法"),
    ("str_about", "icon", "About", "关于"),
    ("str_more", "icon", "More", "更多"),
    ("str_sound_on", "icon", "Sound", "声音开"),
    ("str_sound_off", "icon", "Muted", "声音关"),

    # the tutorial, one tip per page: roll, own-colour jump, shortcut, knock-out, stack, the end
    ("help_title", "title", "How to Play", "游戏玩法"),
    ("help_tips_0", "tip",
     "Tap the dice to roll. Planes take off on 1, 3 or 5 (change them in Settings). A six earns another roll.",
     "点击骰子掷骰。掷出起飞点数（默认1、3、5，可在设置中更改）飞机才能起飞；掷出6点可以再掷一次。"),
    ("help_tips_1", "tip",
     "End a move on a square of your own colour and the plane jumps four squares ahead. One jump per move.",
     "停在与自己同色的格子上，飞机会向前跳4格。每次移动只跳一次。"),
    ("help_tips_2", "tip",
     "Stop where your colour's shortcut lane begins and the plane flies straight across the board.",
     "停在己方捷径的起点格，飞机会沿捷径直接飞到棋盘对面。"),
    ("help_tips_3", "tip",
     "Land on a square held by an opponent and every plane of theirs there is knocked back to its base.",
     "停在对手飞机所在的格子上，那里的对手飞机会全部被撞回机场。"),
    ("help_tips_4", "tip",
     "Your planes on one square form a stack. Others can't pass it and turn back, but landing on it knocks "
     "the whole stack out.",
     "己方飞机停在同一格会叠在一起，其他飞机无法越过，只能往回走；正好停在上面则把它们全部撞回机场。"),
    ("help_tips_5", "tip",
     "Bring all four planes home to win! With exact finish on, steps past the centre are walked back.",
     "四架飞机全部到达终点即获胜！开启精确到达后，多出的步数要退回。"),
]
