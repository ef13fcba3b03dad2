"""Writes the small CTC character models the aligner tests run through the real runtime.

Every class but the blank has a matched filter: a sine of its own whole number of cycles over one
20 ms frame (320 samples), so a frame holding that sine scores its class far above the others; a
silent frame scores only the blank, through its bias.

    python3 make_ctc_model.py OUT_DIR CLASSES BLANK

writes OUT_DIR/conv.onnx  (input_values [1, n] -> Unsqueeze -> Conv -> Transpose -> logits [1, T, C])
and    OUT_DIR/matmul.onnx (input_values [1, n] -> Reshape [-1, 320] -> MatMul -> logits [T, C]),
the second failing at run time when n is not a multiple of 320.
"""
import math
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

FRAME = 320
WEIGHT = 0.05
BLANK_BIAS = 5.0


def cycles(c):
    return 3 + 2 * c


def filters(classes, blank):
    w = np.zeros((classes, FRAME), dtype=np.float32)
    n = np.arange(FRAME)
    for c in range(classes):
        if c != blank:
            w[c] = WEIGHT * np.sin(2 * math.pi * cycles(c) * n / FRAME)
    b = np.zeros(classes, dtype=np.float32)
    b[blank] = BLANK_BIAS
    return w, b


def save(graph, path):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, path)


def conv_model(classes, blank, path):
    w, b = filters(classes, blank)
    nodes = [
        helper.make_node("Unsqueeze", ["input_values", "axes"], ["x3"]),
        helper.make_node("Conv", ["x3", "W", "B"], ["y"], kernel_shape=[FRAME], strides=[FRAME]),
        helper.make_node("Transpose", ["y"], ["logits"], perm=[0, 2, 1]),
    ]
    inits = [
        numpy_helper.from_array(np.array([1], dtype=np.int64), "axes"),
        numpy_helper.from_array(w.reshape(classes, 1, FRAME), "W"),
        numpy_helper.from_array(b, "B"),
    ]
    graph = helper.make_graph(
        nodes, "ctc_conv",
        [helper.make_tensor_value_info("input_values", TensorProto.FLOAT, [1, "n"])],
        [helper.make_tensor_value_info("logits", TensorProto.FLOAT, [1, "T", classes])],
        inits)
    save(graph, path)


def matmul_model(classes, blank, path):
    w, b = filters(classes, blank)
    nodes = [
        helper.make_node("Reshape", ["input_values", "frames"], ["x2"]),
        helper.make_node("MatMul", ["x2", "W"], ["y"]),
        helper.make_node("Add", ["y", "B"], ["logits"]),
    ]
    inits = [
        numpy_helper.from_array(np.array([-1, FRAME], dtype=np.int64), "frames"),
        numpy_helper.from_array(np.ascontiguousarray(w.T), "W"),
        numpy_helper.from_array(b, "B"),
    ]
    graph = helper.make_graph(
        nodes, "ctc_matmul",
        [helper.make_tensor_value_info("input_values", TensorProto.FLOAT, [1, "n"])],
        [helper.make_tensor_value_info("logits", TensorProto.FLOAT, ["T", classes])],
        inits)
    save(graph, path)


def main():
    out, classes, blank = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    conv_model(classes, blank, out + "/conv.onnx")
    matmul_model(classes, blank, out + "/matmul.onnx")


main()
