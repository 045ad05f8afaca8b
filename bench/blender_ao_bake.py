"""Blender (Cycles, CPU) ambient-occlusion bake of an OBJ into a square image, timed around
the bake call only. Run by ao_vs_blender.sh:
  blender -b --factory-startup --python blender_ao_bake.py -- MODEL.obj SIZE SAMPLES OUT.png"""
import sys
import time

import bpy

obj_path, size, samples, out_path = sys.argv[sys.argv.index("--") + 1:]
size, samples = int(size), int(samples)

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.obj_import(filepath=obj_path)
ob = bpy.context.selected_objects[0]
bpy.context.view_layer.objects.active = ob
ob.select_set(True)

scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = samples
scene.cycles.use_denoising = False
scene.render.threads_mode = "AUTO"
scene.render.bake.margin = 1

image = bpy.data.images.new("ao", size, size)
material = bpy.data.materials.new("ao")
material.use_nodes = True
node = material.node_tree.nodes.new("ShaderNodeTexImage")
node.image = image
material.node_tree.nodes.active = node
ob.data.materials.clear()
ob.data.materials.append(material)

start = time.perf_counter()
bpy.ops.object.bake(type="AO")
seconds = time.perf_counter() - start
print(f"BLENDER_AO_BAKE size={size} samples={samples} seconds={seconds:.3f}", flush=True)

image.filepath_raw = out_path
image.file_format = "PNG"
image.save()
